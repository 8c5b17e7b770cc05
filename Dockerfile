# vesk-server in a container, on Debian 12, for operators who deploy that way:
#   docker build -t vesk-server .
#   docker run -d -p 7300:7300 -v vesk-data:/var/lib/vesk-server vesk-server
# The settings file is the package's (/etc/vesk-server.conf); the container
# listens on every address of its own network. Options after the image name
# replace the command (keep --config and --listen, add e.g. --tls-cert FILE
# --tls-key FILE with the files mounted read-only).

FROM debian:12 AS build
# What the project's configure step asks for (the game's libraries included:
# one CMake project builds both programs), only vesk-server is built.
RUN apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      cmake ninja-build g++ pkg-config nlohmann-json3-dev libsodium-dev libsqlite3-dev \
      libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libgtest-dev libgmock-dev \
      libboost-dev libssl-dev libhiredis-dev libjemalloc-dev libgstreamer1.0-dev \
      libgstreamer-plugins-bad1.0-dev \
    && rm -rf /var/lib/apt/lists/*
COPY . /src
RUN cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVESK_BUILD_BENCHMARKS=OFF -DVESK_TEST_FOLDERS=none \
    && cmake --build /build --target vesk-server \
    && cmake --install /build --component server --prefix /usr --strip

FROM debian:12
RUN apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      libsodium23 libsqlite3-0 libssl3 libhiredis0.14 libjemalloc2 ca-certificates \
    && rm -rf /var/lib/apt/lists/* \
    && useradd --system --home-dir /var/lib/vesk-server --shell /usr/sbin/nologin vesk-server \
    && install -d -o vesk-server -g vesk-server -m 0700 /var/lib/vesk-server
COPY --from=build /usr/bin/vesk-server /usr/bin/vesk-server
COPY --from=build /etc/vesk-server.conf /etc/vesk-server.conf
USER vesk-server
VOLUME /var/lib/vesk-server
EXPOSE 7300
# SIGTERM (docker stop) stops it cleanly.
STOPSIGNAL SIGTERM
ENTRYPOINT ["/usr/bin/vesk-server"]
CMD ["--config", "/etc/vesk-server.conf", "--listen", "0.0.0.0:7300"]
