// The game's sounds: every name the sound service registers, and the extra effects, exist as
// valid WAV files of sensible length and level; music and engine loops close without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/audio/audio.h"

namespace {

struct Wav {
  bool ok = false;
  std::string error;
  int channels = 0, rate = 0, bits = 0;
  std::vector<float> samples;
  double Seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& s, size_t at) {
  uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

// Reads a RIFF/WAVE file, walking its chunks (PCM 16-bit only).
Wav ReadWav(const std::string& path) {
  Wav w;
  const std::string d = content_test::ReadText(path);
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) {
    w.error = "not a RIFF/WAVE file";
    return w;
  }
  if (U32(d, 4) + 8 != d.size()) {
    w.error = "RIFF size does not match the file";
    return w;
  }
  bool haveFmt = false;
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id = d.substr(at, 4);
    const uint32_t len = U32(d, at + 4);
    if (at + 8 + len > d.size()) {
      w.error = "chunk " + id + " runs past the end";
      return w;
    }
    if (id == "fmt ") {
      if (U16(d, at + 8) != 1) {
        w.error = "not PCM";
        return w;
      }
      w.channels = U16(d, at + 10);
      w.rate = static_cast<int>(U32(d, at + 12));
      w.bits = U16(d, at + 22);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt || w.bits != 16) {
        w.error = "data before fmt, or not 16-bit";
        return w;
      }
      for (size_t i = 0; i + 1 < len; i += 2)
        w.samples.push_back(static_cast<int16_t>(U16(d, at + 8 + i)) / 32768.0f);
      w.ok = true;
    }
    at += 8 + len + (len & 1);
  }
  if (!w.ok && w.error.empty()) w.error = "no data chunk";
  return w;
}

std::string SoundPath(const std::string& name) { return content_test::ContentDir() + "/sounds/" + name + ".wav"; }

struct SoundCase {
  const char* name;
  double minSeconds, maxSeconds;
  bool loop;
};

const SoundCase kSounds[] = {
    // Registered by the sound service by these names.
    {"DEATH_G", 0.3, 4, false},
    {"MELEE_HIT", 0.05, 1, false},
    {"EXPLOSION", 0.5, 5, false},
    {"EXPLOSION2", 0.5, 5, false},
    {"CAPTURE", 0.2, 3, false},
    {"PATOCAR", 1, 6, true},
    {"BGM0", 10, 20, true},
    {"BGM1", 10, 20, true},
    {"GAMEOVER", 10, 20, true},
    // Footsteps, coin, camera, doors, engines and weapons.
    {"FOOTSTEP1", 0.05, 0.5, false},
    {"FOOTSTEP2", 0.05, 0.5, false},
    {"FOOTSTEP3", 0.05, 0.5, false},
    {"FOOTSTEP4", 0.05, 0.5, false},
    {"COIN", 0.1, 2, false},
    {"SHUTTER", 0.05, 1, false},
    {"DOOR_OPEN", 0.2, 2, false},
    {"DOOR_CLOSE", 0.2, 2, false},
    {"ENGINE", 0.5, 5, true},
    {"ENGINE_BIKE", 0.5, 5, true},
    {"GUNSHOT", 0.1, 2, false},
    {"GUNSHOT_RIFLE", 0.1, 2, false},
    {"GUNSHOT_SHOTGUN", 0.1, 2, false},
    {"ROCKET", 0.3, 3, false},
    {"BEAM", 0.1, 2, false},
};

class Sounds : public ::testing::TestWithParam<SoundCase> {};

TEST_P(Sounds, IsAValidWavOfSensibleLengthAndLevel) {
  const SoundCase& c = GetParam();
  const Wav w = ReadWav(SoundPath(c.name));
  ASSERT_TRUE(w.ok) << c.name << ": " << w.error;
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 22050);
  EXPECT_GE(w.Seconds(), c.minSeconds);
  EXPECT_LE(w.Seconds(), c.maxSeconds);
  float peak = 0;
  double sum = 0;
  for (float s : w.samples) {
    peak = std::max(peak, std::fabs(s));
    sum += static_cast<double>(s) * s;
  }
  const double rms = std::sqrt(sum / static_cast<double>(w.samples.size()));
  EXPECT_LT(peak, 0.9f) << "headroom: nothing near full scale";
  EXPECT_GT(peak, 0.2f) << "too quiet to hear next to the others";
  EXPECT_GT(rms, 0.02);
  if (!c.loop) {
    // One-shots start and end at silence, so they do not click.
    EXPECT_LT(std::fabs(w.samples.front()), 0.01f);
    EXPECT_LT(std::fabs(w.samples.back()), 0.01f);
  } else {
    // A loop closes on itself: the step from the last sample to the first is no larger than
    // the steps inside the sound.
    double maxStep = 0;
    for (size_t i = 1; i < w.samples.size(); ++i)
      maxStep = std::max(maxStep, static_cast<double>(std::fabs(w.samples[i] - w.samples[i - 1])));
    EXPECT_LE(std::fabs(w.samples.front() - w.samples.back()), maxStep);
  }
}

TEST_P(Sounds, LoadsThroughTheAudioModuleByContentPath) {
  const SoundCase& c = GetParam();
  bw::Audio::SetContentDir(content_test::ContentDir());
  auto clip = bw::AudioClip::Load(std::string("Sounds/") + c.name);
  ASSERT_NE(clip, nullptr) << c.name;
  EXPECT_EQ(clip->name(), c.name);
  EXPECT_GE(clip->length(), c.minSeconds * 0.99);
}

INSTANTIATE_TEST_SUITE_P(Content, Sounds, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase>& i) { return std::string(i.param.name); });

TEST(SoundFolder, StaysSmall) {
  std::uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(content_test::ContentDir() + "/sounds"))
    if (e.is_regular_file()) total += e.file_size();
  EXPECT_LT(total, 8u * 1024 * 1024);
}

TEST(WavReader, RejectsBrokenFiles) {
  // The check above is only as good as its reader: a truncated file must not pass.
  const std::string good = content_test::ReadText(SoundPath("COIN"));
  const std::string path = ::testing::TempDir() + "/truncated.wav";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(good.data(), 1, good.size() / 2, f);
    std::fclose(f);
  }
  EXPECT_FALSE(ReadWav(path).ok);
  EXPECT_FALSE(ReadWav(content_test::ContentDir() + "/people/people.json").ok);
}

}  // namespace
