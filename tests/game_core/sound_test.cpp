// The sound service through the silent backend: registration, music and effect
// channels, the danger music's return timer, volumes and localised scene texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "game/core/setup_data.h"
#include "game/core/sound.h"
#include "game/core/ui_text_localizer.h"
#include "test_support.h"

namespace {

using Events = std::vector<bw::AudioEvent>;

// Runs the sound service on the silent backend, which logs each operation instead of playing it,
// so the tests compare log entries and source states. SoundTest writes short clips into a temp
// folder, points the audio content there and resets the service's static state before and after
// each test. SoundScene adds an object with the manager and the handler and steps once, so those
// tests begin with the scene music on. The closing test covers the text localizer through a fake
// text component and a plain callback.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WriteSilentWav opens its file with an ofstream, which creates no folders, so the sounds
    // folder has to exist first.
    std::filesystem::create_directories(tmp / "sounds");
    // Each clip is 2 s long (16000 samples at the default rate of 8000); the tests that step
    // frames past a clip's end count on that length.
    for (const char* n : {"BGM0", "BGM1", "DEATH_G", "MELEE_HIT", "EXPLOSION", "EXPLOSION2", "CAPTURE", "PATOCAR"})
      WriteSilentWav(tmp / ("sounds/" + std::string(n) + ".wav"), 2.0f);
    // No GAMEOVER file: its entry has no clip.
    bw::Audio::SetContentDir(tmp.path());
    bw::Audio::Init(true);
    // Registrations are static and would carry over from an earlier test; the unregistered-key
    // test needs them gone.
    Sound::ResetForTests();
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the reset and the shutdown still have a
    // live runtime and content folder.
    Sound::ResetForTests();
    bw::Audio::Shutdown();
  }
  // "source:op:clip" of each recorded operation.
  static std::vector<std::string> Ops() {
    // An operation without a clip leaves the last part empty, so a stop on channel 1 reads
    // "SE1:Stop:".
    std::vector<std::string> out;
    for (auto& e : bw::Audio::silentLog()) out.push_back(e.source + ":" + e.op + ":" + e.clip);
    return out;
  }
  // The clip of the last music Play.
  static std::string Music() {
    const auto& log = bw::Audio::silentLog();
    // Walks from the newest entry back. An empty result has two meanings: no music Play in the
    // log, or a last Play that had no clip.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->source == "BGM" && it->op == "Play") return it->clip;
    return "";
  }
  // Declared before rt and so destroyed after it: the clip files outlive the runtime.
  TempDir tmp;
  bw::Runtime rt;
};

using Strings = std::vector<std::string>;

TEST_F(SoundTest, UnregisteredKeysReturnFalseAndPlayNothing) {
  EXPECT_FALSE(Sound::PlayBgm("BGM0"));
  EXPECT_FALSE(Sound::PlaySe("EXPLOSION", 1));
  EXPECT_FALSE(Sound::PlaySe("EXPLOSION"));
  EXPECT_TRUE(bw::Audio::silentLog().empty());
  SoundManager::RegisterAll();
  EXPECT_FALSE(Sound::PlaySe("NONE"));
  EXPECT_FALSE(Sound::PlaySe("BGM0")) << "music and effects are separate pools";
}

TEST_F(SoundTest, SixChannelsOnOnePersistentObject) {
  SoundManager::RegisterAll();
  Sound::PlaySe("CAPTURE", 2);
  bw::GameObject* go = rt.Find("Sound");
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(go->persistent());
  // One music source, the effect channels 0 to 3 and one free effect source make six.
  EXPECT_EQ(go->GetComponents<bw::AudioSource>().size(), 6u);
  auto& s = Sound::GetInstance();
  EXPECT_NE(s._GetAudioSource(Sound::eType::Se, 0), s._GetAudioSource(Sound::eType::Se, 3));
  // Channel 4 lies past the numbered ones and ends up on the same free source as -1.
  EXPECT_EQ(s._GetAudioSource(Sound::eType::Se, 4), s._GetAudioSource(Sound::eType::Se, -1));
  // Music has a single source, so the channel number makes no difference.
  EXPECT_EQ(s._GetAudioSource(Sound::eType::Bgm, 2), s._GetAudioSource(Sound::eType::Bgm));
}

TEST_F(SoundTest, NumberedChannelCutsTheLastEffectFreeChannelOverlaps) {
  SoundManager::RegisterAll();
  ASSERT_TRUE(Sound::PlaySe("MELEE_HIT", 1));
  auto* ch1 = Sound::GetInstance()._GetAudioSource(Sound::eType::Se, 1);
  EXPECT_TRUE(ch1->isPlaying());
  ASSERT_TRUE(Sound::PlaySe("DEATH_G", 1));
  // The first Play has no Stop before it because the channel was idle; the second has to stop
  // MELEE_HIT first.
  EXPECT_EQ(Ops(), (Strings{"SE1:Play:MELEE_HIT", "SE1:Stop:", "SE1:Play:DEATH_G"}));
  EXPECT_EQ(ch1->clip->name(), "DEATH_G");

  bw::Audio::ClearSilentLog();
  // Without a channel number the effect goes out as a one-shot on the free source, so a second one
  // does not stop the first.
  Sound::PlaySe("EXPLOSION");
  Sound::PlaySe("EXPLOSION2");
  EXPECT_EQ(Ops(), (Strings{"SE:PlayOneShot:EXPLOSION", "SE:PlayOneShot:EXPLOSION2"})) << "no cut";
  EXPECT_TRUE(ch1->isPlaying()) << "other channels are untouched";
}

TEST_F(SoundTest, MusicLoopsAndAMissingResourcePlaysSilence) {
  SoundManager::RegisterAll();
  EXPECT_TRUE(Sound::PlayBgm("BGM0"));
  ASSERT_FALSE(bw::Audio::silentLog().empty());
  EXPECT_TRUE(bw::Audio::silentLog().back().loop);
  auto* bgm = Sound::GetInstance()._GetAudioSource(Sound::eType::Bgm);
  rt.StepFrames(60 * 10);  // longer than the 2 s clip: it loops
  EXPECT_TRUE(bgm->isPlaying());
  // The result tells whether the key is registered, not whether a clip was found: the source is
  // played with a null clip and true comes back.
  EXPECT_TRUE(Sound::PlayBgm("GAMEOVER"));  // registered, but no file
  EXPECT_EQ(bgm->clip, nullptr);
  // BGM0 was logged earlier, so the empty name proves that a newer Play without a clip was
  // recorded.
  EXPECT_EQ(Music(), "");
  EXPECT_TRUE(Sound::StopBgm());
  EXPECT_FALSE(bgm->isPlaying());
}

TEST_F(SoundTest, EffectsEndAfterTheirLength) {
  SoundManager::RegisterAll();
  Sound::PlaySe("PATOCAR", 0);
  auto* ch0 = Sound::GetInstance()._GetAudioSource(Sound::eType::Se, 0);
  ASSERT_NE(ch0->clip, nullptr);
  EXPECT_FLOAT_EQ(ch0->clip->length(), 2.0f);
  // 60 frames are 1 s, half of the clip; the 70 after them make 130 frames, about 2.17 s, just
  // past its end.
  rt.StepFrames(60);
  EXPECT_TRUE(ch0->isPlaying());
  rt.StepFrames(70);
  EXPECT_FALSE(ch0->isPlaying());
}

class SoundScene : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The settings are static and the volume test leaves them at 0, so they are reset before the
    // manager is created.
    SetupData::setupData = SetupData{};
    manager = rt.CreateObject("GameManager");
    manager->AddComponent<SoundManager>();
    handler = manager->AddComponent<SoundHandler>();
    rt.Step();
  }
  // 60 frames a second, with 0.5 added so that the cast rounds to the nearest frame: 119 s gives
  // 7140.
  void StepSeconds(float s) { rt.StepFrames(static_cast<uint64_t>(s * 60.0f + 0.5f)); }
  bw::GameObject* manager = nullptr;
  SoundHandler* handler = nullptr;
};

TEST_F(SoundScene, TheManagerRegistersEverythingAndStartsTheSceneMusic) {
  auto& s = Sound::GetInstance();
  for (const char* k : {"DEATH_G", "MELEE_HIT", "EXPLOSION", "EXPLOSION2", "CAPTURE", "PATOCAR"}) EXPECT_TRUE(s.HasSe(k));
  for (const char* k : {"BGM0", "BGM1", "GAMEOVER"}) EXPECT_TRUE(s.HasBgm(k));
  EXPECT_EQ(Music(), "BGM0");
}

TEST_F(SoundScene, SettingsVolumeReachesEverySource) {
  // The manager from SetUp has already started with the default volume, so a second one is created
  // to carry the new value to the shared sources.
  SetupData::setupData.volume = 0;
  auto* go = rt.CreateObject("GameManager2");
  go->AddComponent<SoundManager>();
  rt.Step();
  for (auto* src : rt.Find("Sound")->GetComponents<bw::AudioSource>()) EXPECT_EQ(src->volume, 0.0f);
  bw::Audio::ClearSilentLog();
  Sound::PlaySe("CAPTURE");
  EXPECT_EQ(bw::Audio::silentLog().at(0).volume, 0.0f);
}

TEST_F(SoundScene, DangerMusicReturnsToNormal120SecondsAfterTheLastRequest) {
  handler->PlayBgm(SoundManager::BGM_Sound::BGM1, 0);
  EXPECT_EQ(Music(), "BGM1");
  StepSeconds(60);
  handler->PlayBgm(SoundManager::BGM_Sound::BGM1, 0);  // restarts the timer
  StepSeconds(119);
  EXPECT_EQ(Music(), "BGM1") << "179 s after the first request, 119 s after the second";
  EXPECT_TRUE(handler->returnTimerRunning());
  // 121 s after the second request, just past the 120 s limit.
  StepSeconds(2);
  EXPECT_EQ(Music(), "BGM0");
  EXPECT_EQ(handler->bgmType, SoundManager::BGM_Sound::BGM0);
  EXPECT_FALSE(handler->returnTimerRunning());
}

TEST_F(SoundScene, GameOverStartsNoTimerButAPendingOneStillReturnsToNormal) {
  handler->PlayBgm(SoundManager::BGM_Sound::BGM1, 0);
  StepSeconds(30);
  handler->PlayBgm(SoundManager::BGM_Sound::GAMEOVER, 1);
  EXPECT_EQ(Music(), "");  // GAMEOVER has no file here
  EXPECT_EQ(handler->bgmType, SoundManager::BGM_Sound::GAMEOVER);
  // 30 + 91 = 121 s after the BGM1 request: the game-over music neither cancelled the timer nor
  // restarted it.
  StepSeconds(91);
  EXPECT_EQ(Music(), "BGM0");
  // With the log emptied, a return to normal would show up as a BGM0 Play after the GAMEOVER one.
  bw::Audio::ClearSilentLog();
  handler->PlayBgm(SoundManager::BGM_Sound::GAMEOVER, 1);
  StepSeconds(300);
  EXPECT_EQ(Music(), "") << "no timer, no return";
}

// --- localised scene texts ---------------------------------------------------------

class FakeText : public bw::Component, public LocalizableText {
  BW_COMPONENT(FakeText)
  std::string text = "日本語の文";
  int size = 20;
  void SetLocalizedText(const std::string& t) override { text = t; }
  void SetLocalizedFontSize(int s) override { size = s; }
};

TEST(UiTextLocalizerTest, EnglishTextAndSizeOnNonJapaneseDevicesOnly) {
  bw::Runtime rt;
  // An English size of 0 keeps the component's own size, so the third case stays at 20 while the
  // second goes from 20 to 14.
  struct Case {
    bw::Language lang;
    int englishSize;
    const char* text;
    int size;
  } cases[] = {{bw::Language::Japanese, 14, "日本語の文", 20},
               {bw::Language::English, 14, "English line", 14},
               {bw::Language::Other, 0, "English line", 20}};
  for (auto& c : cases) {
    bw::Platform::OverrideLanguage(c.lang);
    auto* go = rt.CreateObject("Label");
    auto* text = go->AddComponent<FakeText>();
    auto* loc = go->AddComponent<UiTextLocalizer>();
    // The fields are filled in after AddComponent but before the step, which is when the localizer
    // applies them.
    loc->englishText = "English line";
    loc->englishFontSize = c.englishSize;
    rt.Step();
    EXPECT_EQ(text->text, c.text);
    EXPECT_EQ(text->size, c.size);
  }
  // An explicit hook instead of a text component.
  bw::Platform::OverrideLanguage(bw::Language::English);
  std::string hooked;
  auto* go = rt.CreateObject("Hooked");
  auto* loc = go->AddComponent<UiTextLocalizer>();
  loc->englishText = "Hooked";
  // Only the text callback is given; the second one stays empty, so no size is passed on.
  loc->SetTarget({[&](const std::string& t) { hooked = t; }, {}});
  rt.Step();
  EXPECT_EQ(hooked, "Hooked");
  // The override is global; clearing it keeps later tests from running as an English device.
  bw::Platform::OverrideLanguage(std::nullopt);
}

}  // namespace
