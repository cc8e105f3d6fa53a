/*
 * Plays music and effects through one lazily created Sound, which holds two pools of clips by key
 * and a game object carrying the audio sources. Clips must be loaded into a pool before they can
 * play; SoundManager does this in Awake, starts its music, and sets the volume from the settings
 * in Start. SoundHandler switches the music and can bring back BGM0 after a delay. The enum names
 * serve as both pool keys and resource names, which ties the three classes together.
 */
#include "game/core/sound.h"

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "game/core/setup_data.h"

namespace {
std::unique_ptr<Sound>& Singleton() {
  static std::unique_ptr<Sound> s;
  return s;
}
}  // namespace

// Clip is loaded from the prefixed member, for example "Sounds/BGM0", so ResName must be declared
// ahead of Clip in the class: members are initialised in declaration order.
Sound::_Data::_Data(std::string key, const std::string& resName)
    : Key(std::move(key)), ResName("Sounds/" + resName), Clip(bw::AudioClip::Load(ResName)) {}

Sound& Sound::GetInstance() {
  auto& s = Singleton();
  if (!s) s.reset(new Sound());
  return *s;
}

void Sound::ResetForTests() { Singleton().reset(); }

void Sound::MakeObject() {
  bw::Runtime* rt = bw::Runtime::Current();
  // With no runtime the sources are not created; callers then get null and skip playback.
  if (!rt) return;
  bw::GameObject* go = rt->CreateObject("Sound");
  // Keeps the object across scene loads, so the music source outlives a scene change.
  rt->DontDestroyOnLoad(go);
  _object = go;
  auto add = [go](const char* label) {
    auto* src = go->AddComponent<bw::AudioSource>();
    src->label = label;
    return src;
  };
  _sourceBgm = add("BGM");
  _sourceSeDefault = add("SE");
  static const char* kLabels[SE_CHANNEL] = {"SE0", "SE1", "SE2", "SE3"};
  for (int i = 0; i < SE_CHANNEL; ++i) _sourceSeArray[i] = add(kLabels[i]);
}

// A valid channel picks its own source, so 2 gives "SE2"; a channel out of range, such as -1,
// gives the shared "SE" source.
bw::AudioSource* Sound::_GetAudioSource(eType type, int channel) {
  if (!_object) MakeObject();  // first use, or the runtime that held it is gone
  if (type == eType::Bgm) return _sourceBgm.get();
  if (channel >= 0 && channel < SE_CHANNEL) return _sourceSeArray[channel].get();
  return _sourceSeDefault.get();
}

bw::GameObject* Sound::object() {
  if (!_object) MakeObject();
  return _object.get();
}

void Sound::LoadBgm(const std::string& key, const std::string& resName) {
  auto& pool = GetInstance()._poolBgm;
  // emplace leaves an existing entry untouched, so the old clip must be erased for a reload to
  // take effect.
  pool.erase(key);
  pool.emplace(key, _Data(key, resName));
}

void Sound::LoadSe(const std::string& key, const std::string& resName) {
  auto& pool = GetInstance()._poolSe;
  pool.erase(key);
  pool.emplace(key, _Data(key, resName));
}

// The result tells whether the key is loaded, not whether sound came out: it is also true when
// there is no source to play on.
bool Sound::PlayBgm(const std::string& key) {
  Sound& s = GetInstance();
  auto it = s._poolBgm.find(key);
  if (it == s._poolBgm.end()) return false;
  bw::AudioSource* src = s._GetAudioSource(eType::Bgm);
  if (!src) return true;
  src->Stop();
  src->loop = true;
  src->clip = it->second.Clip;
  src->Play();
  return true;
}

bool Sound::StopBgm() {
  if (auto* src = GetInstance()._GetAudioSource(eType::Bgm)) src->Stop();
  return true;
}

bool Sound::PlaySe(const std::string& key, int channel) {
  Sound& s = GetInstance();
  auto it = s._poolSe.find(key);
  if (it == s._poolSe.end()) return false;
  bw::AudioSource* src = s._GetAudioSource(eType::Se, channel);
  if (!src) return true;
  // A numbered channel holds one effect at a time, and a new one cuts off the last. Otherwise the
  // clip goes to the shared source without stopping it.
  if (channel >= 0 && channel < SE_CHANNEL) {
    src->Stop();
    src->clip = it->second.Clip;
    src->Play();
  } else {
    src->PlayOneShot(it->second.Clip);
  }
  return true;
}

// --- SoundManager ------------------------------------------------------------------

const char* ToString(SoundManager::BGM_Sound v) {
  switch (v) {
    case SoundManager::BGM_Sound::BGM0: return "BGM0";
    case SoundManager::BGM_Sound::BGM1: return "BGM1";
    case SoundManager::BGM_Sound::GAMEOVER: return "GAMEOVER";
  }
  return "";
}

const char* ToString(SoundManager::SE_Sound v) {
  switch (v) {
    case SoundManager::SE_Sound::NONE: return "NONE";
    case SoundManager::SE_Sound::DEATH_G: return "DEATH_G";
    case SoundManager::SE_Sound::MELEE_HIT: return "MELEE_HIT";
    case SoundManager::SE_Sound::EXPLOSION: return "EXPLOSION";
    case SoundManager::SE_Sound::EXPLOSION2: return "EXPLOSION2";
    case SoundManager::SE_Sound::CAPTURE: return "CAPTURE";
    case SoundManager::SE_Sound::PATOCAR: return "PATOCAR";
  }
  return "";
}

void SoundManager::RegisterAll() {
  using SE = SE_Sound;
  // NONE is left out, so no clip is loaded for it here.
  for (SE se : {SE::DEATH_G, SE::MELEE_HIT, SE::EXPLOSION, SE::EXPLOSION2, SE::CAPTURE, SE::PATOCAR})
    Sound::LoadSe(ToString(se), ToString(se));
  using BGM = BGM_Sound;
  for (BGM bgm : {BGM::BGM0, BGM::BGM1, BGM::GAMEOVER}) Sound::LoadBgm(ToString(bgm), ToString(bgm));
}

void SoundManager::Awake() {
  // Must come before PlayBgm, which only returns false for a key that is not yet in the pool.
  RegisterAll();
  Sound::PlayBgm(ToString(bgmSound));
}

void SoundManager::ApplyVolume(float volume) {
  // object() creates the sources when needed, so the volume can be set before anything has played.
  bw::GameObject* go = Sound::GetInstance().object();
  if (!go) return;
  for (auto* src : go->GetComponentsInChildren<bw::AudioSource>(true)) src->SetVolume(volume);
}

void SoundManager::Start() { ApplyVolume(SetupData::setupData.volume); }

void SoundManager::Reflect(bw::Reflector& r) {
  r.Enum("seSound", seSound);
  r.Enum("bgmSound", bgmSound);
}

// --- SoundHandler -------------------------------------------------------------------

void SoundHandler::Start() { routine = {}; }

// Plays the track set in bgmType. Only n == 0 also starts the timed return to BGM0; other values
// leave the timer code untouched.
void SoundHandler::PlayBgm(int n) {
  Sound::PlayBgm(ToString(bgmType));
  if (n != 0) return;
  // Drops the earlier countdown, which would otherwise cut the new track short; the delay then
  // runs from the latest call.
  if (!routine.empty()) StopCoroutine(routine);
  routine = StartCoroutine(ReturnToNormal());
}

bw::Coroutine SoundHandler::ReturnToNormal() {
  co_await bw::WaitForSeconds(RETURN_SECONDS);
  // Overwrites the field too, so a later PlayBgm plays BGM0 unless bgmType is set again.
  bgmType = SoundManager::BGM_Sound::BGM0;
  Sound::PlayBgm(ToString(bgmType));
}

void SoundHandler::Reflect(bw::Reflector& r) { r.Enum("bgmType", bgmType); }
