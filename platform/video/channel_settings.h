#pragma once

namespace vesk::video_client {

// How much the engine writes to the device's log; each level includes the
// ones before it.
enum class LogFilter { Off, Error, Warning, Info, Debug };

enum class OrientationMode {
  // The frame keeps the camera's shape.
  Adaptive,
  // The frame is taller than wide, whatever width and height say.
  FixedPortrait,
  FixedLandscape,
};

// What an encoder gives up first when the bandwidth drops. Frames travel raw
// for now, so it is kept for the encoder to come.
enum class DegradationPreference { KeepQuality, KeepFrameRate };

struct VideoEncoderConfiguration {
  int width = 240;
  int height = 320;
  // Frames per second of the device's clock, 1..60.
  int frameRate = 15;
  int minFrameRate = 0;
  // kbit/s, for the encoder to come.
  int bitrate = 200;
  int minBitrate = 0;
  OrientationMode orientationMode = OrientationMode::FixedPortrait;
  DegradationPreference degradationPreference = DegradationPreference::KeepQuality;
};

// How a picture fills a surface of another shape: hidden fills it and crops
// what sticks out.
enum class RenderMode { Hidden };

// The voice channel's sound; kept for the audio stream to come.
enum class AudioProfile { Default, MusicStandardStereo };
enum class AudioScenario { Default, ChatRoomEntertainment };

}  // namespace vesk::video_client
