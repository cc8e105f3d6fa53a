// Sound for the game: clips, audio sources and the backend that plays them.
//
// Audio::Init(headless) opens the sound device through SDL2_mixer; headless, or when no
// device opens, a silent backend takes its place. It plays nothing but keeps time (a
// clip "plays" for its length in unscaled game time) and records every operation, so
// tests and headless runs see the same channels and music as a player would hear.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace bw {

class AudioBackend;

class AudioClip {
 public:
  // The clip at a content path: "Sounds/NAME" is the file sounds/NAME.ogg (or .wav) in the
  // content folder. Null when there is no such file. Loading the same path again gives
  // the same clip while it is alive.
  static std::shared_ptr<AudioClip> Load(std::string_view contentPath);
  // A clip for a file path (tests, tools); null when the file does not exist.
  static std::shared_ptr<AudioClip> FromFile(std::string name, const std::string& filePath);

  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // The last part of the content path ("EXPLOSION").
  const std::string& name() const { return name_; }
  const std::string& filePath() const { return filePath_; }
  // Seconds, read from the file's header; 0 when it cannot be told.
  float length() const { return length_; }

  // Backend data (decoded samples), owned by the backend that made it.
  void* backendData = nullptr;
  AudioBackend* backendOwner = nullptr;

 private:
  AudioClip() = default;
  std::string name_, filePath_;
  float length_ = 0;
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// One operation as the silent backend saw it.
struct AudioEvent {
  std::string source;  // the source's label
  std::string clip;    // clip name, "" for none
  std::string op;      // "Play", "PlayOneShot", "Stop"
  bool loop = false;
  float volume = 1;
  float time = 0;  // unscaled game time
  float pitch = 1;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* name() const = 0;
  // Starts a clip (null: silence) and returns a voice id (> 0). A pitch other than 1 plays it
  // faster and higher (2: an octave up, in half the time) or slower and lower.
  virtual int Play(const AudioClip* clip, bool loop, float volume, std::string_view source, bool oneShot,
                   float pitch) = 0;
  virtual void Stop(int voice, std::string_view source) = 0;
  virtual void SetVolume(int voice, float volume) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  // Frees what the backend made for a clip.
  virtual void ReleaseClip(AudioClip& clip) = 0;
};

class Audio {
 public:
  // Opens the device unless headless; falls back to the silent backend. Returns true
  // when a device is in use.
  static bool Init(bool headless);
  static void Shutdown();
  static AudioBackend& backend();
  static bool usingDevice();
  // What the silent backend recorded since the last clear.
  static const std::vector<AudioEvent>& silentLog();
  static void ClearSilentLog();
  // The content folder clips are loaded from (default: the build's content folder).
  static const std::string& contentDir();
  static void SetContentDir(std::string dir);
};

class AudioSource : public Component {
  BW_COMPONENT(AudioSource)

  AudioClipPtr clip;
  bool loop = false;
  float volume = 1;
  // Speed and height of what it starts next, 0.25 .. 4 (1 = as recorded).
  float pitch = 1;
  // Names this source in the silent backend's log; empty = the object's name.
  std::string label;

  // Plays `clip` from the start, replacing what this source was playing.
  void Play();
  // Stops the clip and the one-shots of this source.
  void Stop();
  // Plays a clip over whatever is playing (overlapping).
  void PlayOneShot(const AudioClipPtr& c, float volumeScale = 1);
  // The clip started with Play is still sounding.
  bool isPlaying() const;
  void SetVolume(float v);

  void Update() override;
  void OnDisable() override;
  void Reflect(Reflector& r) override;

  AudioSource() = default;
  AudioSource(const AudioSource& o)
      : Component(o), clip(o.clip), loop(o.loop), volume(o.volume), pitch(o.pitch), label(o.label) {}

 private:
  std::string Label() const;
  int voice_ = 0;
  float appliedVolume_ = 1;
  std::vector<int> oneShots_;
};

}  // namespace bw
