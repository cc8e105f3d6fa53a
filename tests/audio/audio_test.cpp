// Clips from the content folder, audio sources and both backends (the SDL2_mixer one
// on SDL's dummy driver, which needs no sound card).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/runtime.h"

using namespace bw;

namespace {

// Checks clips, sources and backends against small WAV files written into a temporary content
// folder. The fixture points Audio at that folder and starts it headless, so the silent backend
// logs what sources do; a test writes a file, loads it through a Sounds/ path, drives a source
// over some frames and reads the log. The device tests call Init again with false and skip when
// the dummy driver does not open. Audio is shared static state, so each test ends with Shutdown.
class Folder {
 public:
  Folder() {
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string rather
    // than a temporary path.
    std::string t = (std::filesystem::temp_directory_path() / "bw-audio-XXXXXX").string();
    path = ::mkdtemp(t.data());
    std::filesystem::create_directories(path + "/sounds");
  }
  ~Folder() {
    // The error_code overload lets a failed cleanup pass, where an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Writes a silent mono 8-bit PCM file. One sample is one byte, so the data size equals the sample
// count and the byte rate equals the sample rate: 0.5 s at 8000 Hz gives n = 4000 and a RIFF size
// of 4036.
void WriteWav(const std::string& path, float seconds, int rate = 8000) {
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto le16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  uint32_t n = static_cast<uint32_t>(seconds * static_cast<float>(rate));
  std::string w = "RIFF";
  le32(w, 36 + n);
  w += "WAVEfmt ";
  le32(w, 16);
  le16(w, 1);
  le16(w, 1);
  le32(w, static_cast<uint32_t>(rate));
  le32(w, static_cast<uint32_t>(rate));
  le16(w, 1);
  le16(w, 8);
  w += "data";
  le32(w, n);
  // 8-bit WAV samples are unsigned, so silence is the middle value 0x80, not zero.
  w.append(n, static_cast<char>(0x80));
  std::ofstream(path, std::ios::binary) << w;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio::SetContentDir(dir.path);
    Audio::Init(true);
  }
  void TearDown() override { Audio::Shutdown(); }
  // Members are destroyed after TearDown and in reverse order: audio shuts down first, then the
  // runtime with its sources goes, then the folder.
  Folder dir;
  Runtime rt;
};

TEST_F(AudioTest, ContentPathsMapToTheSoundsFolder) {
  WriteWav(dir.path + "/sounds/BEEP.wav", 0.5f);
  auto clip = AudioClip::Load("Sounds/BEEP");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name(), "BEEP");
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);
  EXPECT_EQ(AudioClip::Load("Sounds/BEEP"), clip) << "same clip while alive";
  EXPECT_EQ(AudioClip::Load("Sounds/MISSING"), nullptr);
  EXPECT_EQ(AudioClip::Load("Sounds/"), nullptr);
}

TEST_F(AudioTest, SilentBackendRecordsAndKeepsTime) {
  WriteWav(dir.path + "/sounds/BEEP.wav", 0.5f);
  auto* go = rt.CreateObject("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  src->clip = AudioClip::Load("Sounds/BEEP");
  src->volume = 0.25f;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  rt.StepFrames(40);  // 0.67 s
  EXPECT_FALSE(src->isPlaying());
  src->loop = true;
  src->Play();
  // 120 frames are 2 s, four times the clip's length, so the source can still be playing only
  // because it loops.
  rt.StepFrames(120);
  EXPECT_TRUE(src->isPlaying());
  src->PlayOneShot(src->clip, 2.0f);
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  const auto& log = Audio::silentLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].source, "Speaker");
  EXPECT_EQ(log[0].op, "Play");
  EXPECT_EQ(log[0].clip, "BEEP");
  EXPECT_FLOAT_EQ(log[0].volume, 0.25f);
  EXPECT_FALSE(log[0].loop);
  EXPECT_TRUE(log[2].loop);
  EXPECT_EQ(log[3].op, "PlayOneShot");
  // The one-shot's scale multiplies the source's volume: 0.25 * 2.0 = 0.5.
  EXPECT_FLOAT_EQ(log[3].volume, 0.5f);
  EXPECT_EQ(log.back().op, "Stop");
}

TEST_F(AudioTest, DisablingASourceStopsIt) {
  WriteWav(dir.path + "/sounds/LOOP.wav", 0.2f);
  auto* go = rt.CreateObject("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  src->label = "music";
  src->clip = AudioClip::Load("Sounds/LOOP");
  src->loop = true;
  src->Play();
  go->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(Audio::silentLog().back().op, "Stop");
  // A label, when set, replaces the object's name in the log.
  EXPECT_EQ(Audio::silentLog().back().source, "music");
}

TEST_F(AudioTest, DeviceBackendOnTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  WriteWav(dir.path + "/sounds/TONE.wav", 1.0f, 22050);
  auto clip = AudioClip::Load("Sounds/TONE");
  ASSERT_NE(clip, nullptr);
  // This is a second Init on top of the fixture's headless one. The clip was loaded before the
  // switch and must still play on the device.
  if (!Audio::Init(false)) GTEST_SKIP() << "SDL's dummy audio driver did not open";
  EXPECT_TRUE(Audio::usingDevice());
  EXPECT_STREQ(Audio::backend().name(), "sdl2_mixer");
  auto* src = rt.CreateObject("Speaker")->AddComponent<AudioSource>();
  src->clip = clip;
  src->loop = true;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  src->SetVolume(0.5f);
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(Audio::silentLog().empty()) << "the device backend records nothing";
  Audio::Shutdown();
  // The test still holds the clip, so it outlives the device and must not keep a pointer to freed
  // samples.
  EXPECT_EQ(clip->backendData, nullptr) << "decoded samples freed with the device";
}

TEST_F(AudioTest, PitchPlaysFasterAndHigherAndIsKeptInRange) {
  WriteWav(dir.path + "/sounds/STEP.wav", 0.5f);
  auto* src = rt.CreateObject("Feet")->AddComponent<AudioSource>();
  src->clip = AudioClip::Load("Sounds/STEP");
  struct Case {
    float pitch, logged;
  };
  // Pitch is held between 0.25 and 4. NaN needs its own case, because comparisons with NaN are
  // false and a plain clamp may let it through; it is logged as 1.
  for (Case c : {Case{1.1f, 1.1f}, Case{0.9f, 0.9f}, Case{10.0f, 4.0f}, Case{0.0f, 0.25f}, Case{NAN, 1.0f}}) {
    src->pitch = c.pitch;
    src->PlayOneShot(src->clip);
    EXPECT_FLOAT_EQ(Audio::silentLog().back().pitch, c.logged) << "pitch " << c.pitch;
  }
  // Twice the pitch, half the length: a 0.5 s clip has ended after 0.3 s.
  src->pitch = 2.0f;
  src->Play();
  // 18 frames are 0.3 s, and at double pitch the clip lasts 0.25 s.
  rt.StepFrames(18);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioTest, PitchedCopiesOnTheDeviceAreMadeOnceAndFreed) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  WriteWav(dir.path + "/sounds/STEP.wav", 0.3f, 22050);
  auto clip = AudioClip::Load("Sounds/STEP");
  ASSERT_NE(clip, nullptr);
  if (!Audio::Init(false)) GTEST_SKIP() << "SDL's dummy audio driver did not open";
  auto* src = rt.CreateObject("Feet")->AddComponent<AudioSource>();
  // 1.07 comes twice so that the second play meets a copy that already exists.
  for (float p : {1.0f, 1.07f, 0.93f, 1.07f, 2.5f}) {
    src->pitch = p;
    src->PlayOneShot(clip);
  }
  src->pitch = 1.5f;
  src->clip = clip;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  Audio::Shutdown();  // the sanitizer builds catch a leak or a double free here
  EXPECT_EQ(clip->backendData, nullptr);
}

TEST(AudioHeadless, HeadlessNeverOpensADevice) {
  // False is the expected result here: Init reports whether a device is in use, not whether audio
  // can be called.
  EXPECT_FALSE(Audio::Init(true));
  EXPECT_FALSE(Audio::usingDevice());
  EXPECT_STREQ(Audio::backend().name(), "silent");
  Audio::Shutdown();
}

}  // namespace
