#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

#ifndef BW_AUDIO_CONTENT_DIR
// Without a definition from the build, the folder is relative to the working directory of the
// process.
#define BW_AUDIO_CONTENT_DIR "content"
#endif

namespace bw {
namespace {

// Only regular files count, so a directory with a matching name is not taken for a clip.
bool FileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads little-endian whatever the host's byte order. The top byte is widened first because a
// value of 128 or more shifted by 24 would not fit a signed int.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Length in seconds from a WAV or Ogg Vorbis header; 0 when it cannot be told.
float ProbeLength(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  // Only the first 4096 bytes are searched for headers. A WAV whose data chunk starts beyond them
  // gets length 0.
  std::vector<unsigned char> head(4096);
  size_t n = std::fread(head.data(), 1, head.size(), f);
  head.resize(n);
  float length = 0;
  if (n >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0) {
    uint32_t byteRate = 0;
    for (size_t at = 12; at + 8 <= n;) {
      // Each chunk is a four-byte tag, a four-byte size and then the body. The byte rate lies 8
      // bytes into the "fmt " body, hence offset 16 from the tag.
      uint32_t size = Le32(&head[at + 4]);
      if (std::memcmp(&head[at], "fmt ", 4) == 0 && at + 20 <= n) byteRate = Le32(&head[at + 16]);
      if (std::memcmp(&head[at], "data", 4) == 0) {
        // The size comes from the chunk header, so the samples need not be read. For example,
        // 352800 bytes at 176400 bytes per second give 2 seconds. A data chunk that comes before
        // "fmt " leaves the length at 0.
        if (byteRate > 0) length = static_cast<float>(size) / static_cast<float>(byteRate);
        break;
      }
      // Chunk bodies are padded to an even size: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
      at += 8 + size + (size & 1);
    }
  } else if (n >= 40 && std::memcmp(head.data(), "OggS", 4) == 0) {
    // Identification header: page header (27 + segments), then 0x01 "vorbis", version, channels, rate.
    size_t segs = head[26];
    size_t packet = 27 + segs;
    if (packet + 16 <= n && head[packet] == 1 && std::memcmp(&head[packet + 1], "vorbis", 6) == 0) {
      uint32_t rate = Le32(&head[packet + 12]);
      // The last page's granule position is the number of samples.
      std::fseek(f, 0, SEEK_END);
      long size = std::ftell(f);
      // An Ogg page is smaller than 64 KiB, so the start of the last page lies within this tail.
      // Shorter files are read from the beginning.
      long from = std::max(0L, size - 65536);
      std::vector<unsigned char> tail(static_cast<size_t>(size - from));
      std::fseek(f, from, SEEK_SET);
      size_t t = std::fread(tail.data(), 1, tail.size(), f);
      // Searching backwards makes the first match the last page. The 14 bytes needed are the tag,
      // two header bytes and the eight-byte granule position.
      for (size_t i = t >= 14 ? t - 14 : 0; i-- > 0;) {
        if (std::memcmp(&tail[i], "OggS", 4) == 0 && i + 14 <= t) {
          uint64_t granule = 0;
          for (int b = 7; b >= 0; --b) granule = (granule << 8) | tail[i + 6 + static_cast<size_t>(b)];
          // With 88200 samples at a rate of 44100 this gives 2 seconds. A granule of all one bits
          // means that no packet ends on the page, so it is no sample count and the length stays
          // 0.
          if (rate > 0 && granule != UINT64_MAX) length = static_cast<float>(double(granule) / rate);
          break;
        }
      }
    }
  }
  std::fclose(f);
  return length;
}

// NaN and infinity become normal pitch. The lower bound also keeps the pitch above zero, since
// lengths are divided by it.
float ClampPitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.25f, 4.0f) : 1.0f; }

// --- silent backend -----------------------------------------------------------

class SilentBackend : public AudioBackend {
 public:
  const char* name() const override { return "silent"; }
  int Play(const AudioClip* clip, bool loop, float volume, std::string_view source, bool oneShot,
           float pitch) override {
    int id = nextVoice_++;
    float now = Time::unscaledTime();
    pitch = ClampPitch(pitch);
    // A 4 second clip at pitch 2 ends after 2 seconds. A null clip has length 0 and its loop flag
    // is dropped, otherwise silence would count as playing for ever.
    voices_[id] = Voice{now, clip ? clip->length() / pitch : 0.0f, loop && clip};
    // The log keeps the loop flag as requested but the pitch after clamping.
    log_.push_back({std::string(source), clip ? clip->name() : std::string(), oneShot ? "PlayOneShot" : "Play", loop,
                    volume, now, pitch});
    return id;
  }
  void Stop(int voice, std::string_view source) override {
    // Voices leave the map only here, not when their time runs out. Stopping a clip that has
    // already ended is therefore still logged, while a second stop of the same voice is not.
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    voices_.erase(it);
    log_.push_back({std::string(source), {}, "Stop", false, 0, Time::unscaledTime()});
  }
  void SetVolume(int, float) override {}
  bool IsPlaying(int voice) const override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    if (it->second.loop) return true;
    return Time::unscaledTime() - it->second.start < it->second.length;
  }
  void ReleaseClip(AudioClip&) override {}

  std::vector<AudioEvent> log_;

 private:
  struct Voice {
    float start, length;
    bool loop;
  };
  int nextVoice_ = 1;
  std::unordered_map<int, Voice> voices_;
};

// --- SDL2_mixer backend ---------------------------------------------------------

// A clip as decoded for the device, and copies of it resampled for the pitches asked for.
struct SdlClip {
  Mix_Chunk* base = nullptr;
  std::map<int, Mix_Chunk*> pitched;  // by pitch in hundredths
};

// The clip resampled (linearly) for a pitch, rounded to hundredths and kept for reuse.
Mix_Chunk* Pitched(SdlClip& c, float pitch) {
  // Rounding bounds the number of copies kept for a clip: 1.004 becomes key 100 and uses the base
  // chunk itself.
  int key = static_cast<int>(std::lround(ClampPitch(pitch) * 100.0f));
  if (key == 100 || !c.base) return c.base;
  if (auto it = c.pitched.find(key); it != c.pitched.end()) return it->second;
  int freq = 0, channels = 0;
  Uint16 format = 0;
  // The interpolation below works on signed 16-bit samples in native byte order. With another
  // device format the clip plays at its recorded pitch instead.
  if (!Mix_QuerySpec(&freq, &format, &channels) || format != AUDIO_S16SYS || channels < 1) return c.base;
  const auto* in = reinterpret_cast<const int16_t*>(c.base->abuf);
  const size_t frames = c.base->alen / (sizeof(int16_t) * static_cast<size_t>(channels));
  if (frames < 2) return c.base;
  const double step = key / 100.0;
  // The last output frame must not read past the input. With 100 frames at pitch 2, 99 / 2 + 1
  // gives 50 frames, and the last one reads position 98.
  const auto outFrames = static_cast<size_t>(static_cast<double>(frames - 1) / step) + 1;
  const size_t bytes = outFrames * sizeof(int16_t) * static_cast<size_t>(channels);
  // The memory must come from SDL's allocator, because Mix_FreeChunk hands it back to SDL.
  auto* out = static_cast<int16_t*>(SDL_malloc(bytes));
  if (!out) return c.base;
  for (size_t f = 0; f < outFrames; ++f) {
    double x = static_cast<double>(f) * step;
    // Keeps i + 1 inside the input. With 100 frames at pitch 0.5 the last position is 99, so i is
    // held at 98 and t becomes 1, which yields exactly frame 99.
    auto i = std::min(static_cast<size_t>(x), frames - 2);
    double t = x - static_cast<double>(i);
    for (int ch = 0; ch < channels; ++ch) {
      double a = in[i * channels + ch], b = in[(i + 1) * channels + ch];
      out[f * channels + ch] = static_cast<int16_t>(std::lround(a + (b - a) * t));
    }
  }
  Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(out), static_cast<Uint32>(bytes));
  if (!chunk) {
    SDL_free(out);
    return c.base;
  }
  chunk->allocated = 1;  // Mix_FreeChunk frees the samples too
  chunk->volume = c.base->volume;
  c.pitched[key] = chunk;
  return chunk;
}

// Voice ids are never reused, while mixer channels are. Two tables link them: channelOf_ gives the
// channel a voice started on, and owner_ gives the voice that took a channel last.
class SdlBackend : public AudioBackend {
 public:
  static constexpr int kChannels = 32;
  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("No sound device (") + SDL_GetError() + "); sound is silent");
      return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      Log::Warning(std::string("No sound device (") + Mix_GetError() + "); sound is silent");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(kChannels);
    owner_.assign(kChannels, 0);
    // Set only after everything has opened. The failure paths above undo their own work, so the
    // destructor has nothing to close after them.
    open_ = true;
    return true;
  }
  ~SdlBackend() override {
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* name() const override { return "sdl2_mixer"; }
  int Play(const AudioClip* clip, bool loop, float volume, std::string_view, bool, float pitch) override {
    int id = nextVoice_++;
    if (!clip) return id;
    // The clip is const to callers, but its decoded form is stored on it at first play, so later
    // plays skip the decoding.
    auto* c = const_cast<AudioClip*>(clip);
    if (c->backendOwner != this) {
      auto* sc = new SdlClip;
      sc->base = Mix_LoadWAV(c->filePath().c_str());
      if (!sc->base) Log::Warning("Cannot decode " + c->filePath() + ": " + Mix_GetError());
      // Stored even when decoding failed. The null base then makes later plays silent without
      // trying the file or warning again.
      c->backendData = sc;
      c->backendOwner = this;
    }
    Mix_Chunk* chunk = Pitched(*static_cast<SdlClip*>(c->backendData), pitch);
    if (!chunk) return id;
    // Channel -1 asks for a free channel, and a loop count of -1 repeats for ever. When no channel
    // is free the returned id has no channel, so it simply reads as not playing.
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return id;
    // A mixer channel keeps the volume of its previous voice, so it is set for each new one.
    // Volume 0.5 becomes 64 of 128.
    Mix_Volume(ch, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    owner_[static_cast<size_t>(ch)] = id;
    channelOf_[id] = ch;
    return id;
  }
  void Stop(int voice, std::string_view) override {
    int ch = Channel(voice);
    if (ch >= 0) Mix_HaltChannel(ch);
    channelOf_.erase(voice);
  }
  void SetVolume(int voice, float volume) override {
    int ch = Channel(voice);
    if (ch >= 0) Mix_Volume(ch, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  }
  bool IsPlaying(int voice) const override {
    int ch = Channel(voice);
    return ch >= 0 && Mix_Playing(ch) != 0;
  }
  void ReleaseClip(AudioClip& clip) override {
    if (clip.backendOwner != this) return;
    if (auto* sc = static_cast<SdlClip*>(clip.backendData)) {
      std::vector<Mix_Chunk*> chunks;
      if (sc->base) chunks.push_back(sc->base);
      for (auto& [k, chunk] : sc->pitched) chunks.push_back(chunk);
      // Channels sounding this clip are halted whichever source started them. Mix_Playing is asked
      // first because a finished channel may still report its old chunk.
      for (int ch = 0; ch < kChannels; ++ch)
        if (Mix_Playing(ch) && std::find(chunks.begin(), chunks.end(), Mix_GetChunk(ch)) != chunks.end())
          Mix_HaltChannel(ch);
      for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
      delete sc;
    }
    // With the owner cleared, a later Play decodes the clip afresh, also under a different
    // backend.
    clip.backendData = nullptr;
    clip.backendOwner = nullptr;
  }

 private:
  // The channel still held by this voice, or -1 once another voice took it.
  int Channel(int voice) const {
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end()) return -1;
    // If voice 5 ended on channel 3 and voice 9 now plays there, owner_[3] is 9. Voice 5 then gets
    // -1, so stopping it does not cut off voice 9.
    return owner_[static_cast<size_t>(it->second)] == voice ? it->second : -1;
  }
  bool open_ = false;
  int nextVoice_ = 1;
  std::vector<int> owner_;
  std::unordered_map<int, int> channelOf_;
};

// The pointer `silent` is a second view of `backend`, set only while the silent one is in use, so
// both must change together. The weak pointers in `clips` do not keep a clip alive.
struct AudioState {
  std::unique_ptr<AudioBackend> backend;
  SilentBackend* silent = nullptr;
  bool device = false;
  std::string contentDir = BW_AUDIO_CONTENT_DIR;
  std::map<std::string, std::weak_ptr<AudioClip>> clips;
  std::vector<AudioEvent> emptyLog;
};

// Built on first use, so it is ready even for calls made during static initialization.
AudioState& S() {
  static AudioState s;
  return s;
}

void UseSilent() {
  auto silent = std::make_unique<SilentBackend>();
  S().silent = silent.get();
  S().backend = std::move(silent);
  S().device = false;
}

void ReleaseAllClips() {
  auto& s = S();
  if (!s.backend) return;
  for (auto& [path, weak] : s.clips)
    if (auto c = weak.lock()) s.backend->ReleaseClip(*c);
}

}  // namespace

// --- clips -----------------------------------------------------------------------

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view contentPath) {
  std::string path(contentPath);
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return nullptr;
  // Only the folder part is lowercased; the file name keeps its case. "Sounds/EXPLOSION" looks for
  // sounds/EXPLOSION.ogg first, then the .wav. The unsigned char parameter matters because tolower
  // is undefined for negative values.
  std::transform(dir.begin(), dir.end(), dir.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string base = Audio::contentDir() + "/" + (dir.empty() ? "" : dir + "/") + name;
  for (const char* ext : {".ogg", ".wav"}) {
    std::string file = base + ext;
    if (FileExists(file)) return FromFile(name, file);
  }
  return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::FromFile(std::string name, const std::string& filePath) {
  if (!FileExists(filePath)) return nullptr;
  auto& cache = S().clips;
  // A live clip is returned under the name it was first loaded with, and the new name is ignored.
  // An expired entry falls through and is replaced below.
  if (auto it = cache.find(filePath); it != cache.end())
    if (auto c = it->second.lock()) return c;
  // make_shared cannot reach the private constructor.
  std::shared_ptr<AudioClip> c(new AudioClip());
  c->name_ = std::move(name);
  c->filePath_ = filePath;
  c->length_ = ProbeLength(filePath);
  cache[filePath] = c;
  return c;
}

AudioClip::~AudioClip() {
  // Comparing with the current backend keeps a clip from calling one that has been replaced or
  // shut down.
  if (backendOwner && S().backend.get() == backendOwner) backendOwner->ReleaseClip(*this);
}

// --- the service -------------------------------------------------------------------

bool Audio::Init(bool headless) {
  // Makes Init repeatable: the old device closes before a new one opens, and clips still held
  // elsewhere stay usable.
  Shutdown();
  if (!headless) {
    auto sdl = std::make_unique<SdlBackend>();
    if (sdl->Open()) {
      S().backend = std::move(sdl);
      S().silent = nullptr;
      S().device = true;
      return true;
    }
  }
  UseSilent();
  return false;
}

void Audio::Shutdown() {
  auto& s = S();
  // Must come before the reset, as it needs the backend to free decoded data and clear the clips'
  // pointers to it.
  ReleaseAllClips();
  s.backend.reset();
  s.silent = nullptr;
  s.device = false;
}

AudioBackend& Audio::backend() {
  // Callers before Init or after Shutdown get a silent backend rather than a null reference.
  if (!S().backend) UseSilent();
  return *S().backend;
}

bool Audio::usingDevice() { return S().device; }

const std::vector<AudioEvent>& Audio::silentLog() {
  // The reference stays valid only as long as the backend that holds the log, and a new Init
  // starts an empty one.
  return S().silent ? S().silent->log_ : S().emptyLog;
}

void Audio::ClearSilentLog() {
  if (S().silent) S().silent->log_.clear();
}

const std::string& Audio::contentDir() { return S().contentDir; }
void Audio::SetContentDir(std::string dir) { S().contentDir = std::move(dir); }

// --- audio source --------------------------------------------------------------------

std::string AudioSource::Label() const {
  if (!label.empty()) return label;
  return gameObject() ? gameObject()->name() : std::string("AudioSource");
}

void AudioSource::Play() {
  auto& b = Audio::backend();
  // A voice that has already ended is stopped too, so a replay appears in the silent log as Stop
  // followed by Play.
  if (voice_) b.Stop(voice_, Label());
  voice_ = b.Play(clip.get(), loop, volume, Label(), false, pitch);
  appliedVolume_ = volume;
}

void AudioSource::Stop() {
  auto& b = Audio::backend();
  if (voice_) b.Stop(voice_, Label());
  // Backends number voices from 1, so 0 can mean that there is none.
  voice_ = 0;
  for (int v : oneShots_) b.Stop(v, Label());
  oneShots_.clear();
}

void AudioSource::PlayOneShot(const AudioClipPtr& c, float volumeScale) {
  auto& b = Audio::backend();
  // Forget the one-shots that have ended.
  std::erase_if(oneShots_, [&](int v) { return !b.IsPlaying(v); });
  oneShots_.push_back(b.Play(c.get(), false, volume * volumeScale, Label(), true, pitch));
}

bool AudioSource::isPlaying() const { return voice_ && Audio::backend().IsPlaying(voice_); }

void AudioSource::SetVolume(float v) {
  volume = v;
  Update();
}

void AudioSource::Update() {
  // The volume field is public and may be written directly. Comparing it with the last value sent
  // catches that once per frame without calling the backend when nothing changed.
  if (appliedVolume_ == volume) return;
  appliedVolume_ = volume;
  auto& b = Audio::backend();
  if (voice_) b.SetVolume(voice_, volume);
  for (int v : oneShots_) b.SetVolume(v, volume);
}

void AudioSource::OnDisable() {
  // The check avoids creating a backend just to stop a source that never played. Enabling the
  // source again does not resume the sound.
  if (voice_ || !oneShots_.empty()) Stop();
}

void AudioSource::Reflect(Reflector& r) {
  r.Field("loop", loop);
  r.Field("volume", volume);
  r.Field("pitch", pitch);
  r.Field("label", label);
}

}  // namespace bw
