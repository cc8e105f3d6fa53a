// The sound service: named music (BGM) and effects (SE) from the app's resources,
// played on a fixed set of channels that live on the persistent object "Sound":
// the music channel, a free effect channel (overlapping one-shots) and effect
// channels 0 to 3 (each new effect cuts the last one).
#pragma once
#include <map>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/ref.h"

namespace bw {
class GameObject;
}

class Sound {
 public:
  static constexpr int SE_CHANNEL = 4;
  enum class eType { Bgm = 0, Se = 1 };

  struct _Data {
    std::string Key;
    std::string ResName;     // "Sounds/" + the resource name
    bw::AudioClipPtr Clip;   // null when the resource does not exist
    _Data(std::string key, const std::string& resName);
  };

  static Sound& GetInstance();

  // Register (or replace) an entry, loading its clip at once.
  static void LoadBgm(const std::string& key, const std::string& resName);
  static void LoadSe(const std::string& key, const std::string& resName);
  // False for an unregistered key; otherwise the music channel loops the clip.
  static bool PlayBgm(const std::string& key);
  static bool StopBgm();
  // False for an unregistered key. Channel 0..3: the clip replaces what the channel
  // played; any other channel: a one-shot on the free channel, overlapping.
  static bool PlaySe(const std::string& key, int channel = -1);

  // The music channel for Bgm; for Se channel 0..3, else the free channel. The first
  // call makes the object "Sound" (kept across scenes) with the six sources.
  bw::AudioSource* _GetAudioSource(eType type, int channel = -1);
  bw::GameObject* object();
  bool HasBgm(const std::string& key) const { return _poolBgm.count(key) != 0; }
  bool HasSe(const std::string& key) const { return _poolSe.count(key) != 0; }

  // Forget the registrations and the channels (tests).
  static void ResetForTests();

 private:
  Sound() = default;
  void MakeObject();

  bw::Ref<bw::GameObject> _object;
  bw::Ref<bw::AudioSource> _sourceBgm;
  bw::Ref<bw::AudioSource> _sourceSeDefault;
  bw::Ref<bw::AudioSource> _sourceSeArray[SE_CHANNEL];
  std::map<std::string, _Data> _poolBgm;
  std::map<std::string, _Data> _poolSe;
};

// Registers the game's sounds and starts the scene's music.
class SoundManager : public bw::Component {
  BW_COMPONENT(SoundManager)
 public:
  enum class BGM_Sound : int32_t { BGM0 = 0, BGM1 = 1, GAMEOVER = 2 };
  enum class SE_Sound : int32_t { NONE = 0, DEATH_G = 1, MELEE_HIT = 2, EXPLOSION = 3, EXPLOSION2 = 4, CAPTURE = 5, PATOCAR = 6 };

  SE_Sound seSound = SE_Sound::NONE;
  BGM_Sound bgmSound = BGM_Sound::BGM0;

  // Registers the effects and the music, then plays bgmSound.
  void Awake() override;
  // Every source below the object "Sound" gets the settings' volume.
  void Start() override;
  void Reflect(bw::Reflector& r) override;

  static void RegisterAll();
  static void ApplyVolume(float volume);
};

const char* ToString(SoundManager::BGM_Sound v);
const char* ToString(SoundManager::SE_Sound v);

// Switches the music for danger and game over; normal music comes back 120 s after the
// last danger request.
class SoundHandler : public bw::Component {
  BW_COMPONENT(SoundHandler)
 public:
  static constexpr float RETURN_SECONDS = 120.0f;

  SoundManager::BGM_Sound bgmType = SoundManager::BGM_Sound::BGM0;

  // Plays the music named by bgmType. n == 0 (re)starts the return timer; any other n
  // leaves the timer as it is.
  void PlayBgm(int n);
  void PlayBgm(SoundManager::BGM_Sound type, int n) {
    bgmType = type;
    PlayBgm(n);
  }
  bool returnTimerRunning() const { return routine.running(); }

  void Start() override;
  void Reflect(bw::Reflector& r) override;

  bw::CoroutineHandle routine;

 private:
  bw::Coroutine ReturnToNormal();
};
