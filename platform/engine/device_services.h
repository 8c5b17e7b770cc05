#pragma once

#include <string>
#include <vector>

namespace vesk::engine {

// The phone's share sheet; on a desktop it records what would be shared.
class ShareSheet {
 public:
  struct Shared {
    std::string subject;
    std::string text;
  };
  void Share(std::string subject, std::string text);
  const std::vector<Shared>& shared() const { return shared_; }

 private:
  std::vector<Shared> shared_;
};

// The rate-this-app prompt; records each request.
class ReviewPrompt {
 public:
  void RequestReview() { ++requests_; }
  int requestCount() const { return requests_; }

 private:
  int requests_ = 0;
};

// Platform permissions ("android.permission.CAMERA"). Granted on request on a
// desktop unless the refuse setting is on. Requests are counted per name (an
// app may ask again every frame while refused, so nothing grows per request).
class Permissions {
 public:
  explicit Permissions(bool refuse) : refuse_(refuse) {}

  bool HasPermission(const std::string& name) const;
  // Asks for a permission and tells whether it is granted now.
  bool RequestPermission(const std::string& name);
  // How often a permission was requested.
  int RequestCount(const std::string& name) const;
  // The permissions requested, in the order of their first request.
  std::vector<std::string> Requested() const;
  void SetRefuse(bool refuse) { refuse_ = refuse; }

 private:
  struct Entry {
    std::string name;
    int requests;
    bool granted;
  };
  const Entry* Find(const std::string& name) const;
  bool refuse_;
  std::vector<Entry> entries_;
};

}  // namespace vesk::engine
