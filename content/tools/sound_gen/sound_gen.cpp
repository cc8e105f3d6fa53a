// The game's sound synthesiser: writes every sound effect and music loop as a WAV file
// (22050 Hz, mono, 16-bit). Usage: sound_gen <output folder>
//
// Everything is made from sine waves, filtered noise and envelopes; every sound is
// normalised below full scale so nothing clips. Music loops are rendered on a circular
// buffer, so note tails and echoes wrap around and the loop point is seamless.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times are given in seconds and become sample positions through this rate; the WAV header uses it
// too.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise so that every run writes the same files.
struct Noise {
  // Must not be zero, also after a caller has XORed a seed into it: shifts and XORs of zero stay
  // zero, and Next would return -1 for good. Each new Noise starts from this value, so two
  // unseeded ones give the same sequence.
  uint32_t state = 0x2545F491u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Maps the 32-bit state to the range -1 to 1.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// A mono sample buffer whose length is fixed at construction, rounded to the nearest sample. The
// loop flag decides what Add does past the ends and how LowPass starts its filter.
struct Track {
  std::vector<float> s;
  bool loop = false;
  explicit Track(double seconds, bool isLoop = false)
      : s(static_cast<size_t>(seconds * kRate + 0.5), 0.0f), loop(isLoop) {}
  // Mixes one value in. In a loop the index wraps: with 352800 samples (16 s), index 352900 lands
  // on 100. The second modulo is for negative indexes, since % keeps the sign in C++: -1 becomes
  // the last sample. In a one-shot, values outside the buffer are dropped.
  void Add(long i, float v) {
    const long n = static_cast<long>(s.size());
    if (loop) {
      s[static_cast<size_t>(((i % n) + n) % n)] += v;
    } else if (i >= 0 && i < n) {
      s[static_cast<size_t>(i)] += v;
    }
  }
  double Seconds() const { return static_cast<double>(s.size()) / kRate; }
};

// Note 69 is 440 Hz and 12 steps double it, so 57 gives 220 Hz and 81 gives 880 Hz.
double MidiHz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// Attack/release envelope with an exponential decay in between.
double Env(double t, double dur, double attack, double release, double decay) {
  // The release comes after dur, so a note sounds for dur + release seconds and callers must
  // render that long. With dur = 0 the release starts at once and overlaps the attack, which is
  // how the drum and noise sounds get a plain fade.
  if (t < 0 || t > dur + release) return 0.0;
  double a = t < attack ? t / attack : 1.0;
  // The decay is counted from the end of the attack, so the peak isn't lowered by a slow attack.
  // With decay = 0.9 the level is down to about 37% 0.9 s later; a decay of 0 holds it steady.
  double body = decay > 0 ? std::exp(-(t - std::min(t, attack)) / decay) : 1.0;
  double r = 1.0;
  if (t > dur) r = 1.0 - (t - dur) / release;
  // Smooth the edges (raised cosine) so nothing clicks.
  a = 0.5 - 0.5 * std::cos(kPi * a);
  r = 0.5 - 0.5 * std::cos(kPi * std::clamp(r, 0.0, 1.0));
  return a * body * r;
}

// --- Instruments ------------------------------------------------------------------

// Warm pad: a few detuned sines with their octave, slow attack.
void Pad(Track& tr, double start, double dur, double midi, double amp) {
  const double f = MidiHz(midi);
  const double release = 0.8;
  const long i0 = static_cast<long>(start * kRate);
  // Includes the release, so a note can run past the end of its track. In Bgm0 the last pad starts
  // at 14 s and lasts 1.9 + 0.8 s, so its final 0.7 s is added to the start of the loop.
  const long n = static_cast<long>((dur + release) * kRate);
  for (long k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kRate;
    double e = Env(t, dur, 0.35, release, 0.0);
    // The second sine is 0.3% sharp and drifts in and out of phase with the first: at 261.6 Hz
    // that is a slow beat of about 0.8 Hz.
    double v = std::sin(2 * kPi * f * t) + std::sin(2 * kPi * f * 1.003 * t) * 0.6 +
               std::sin(2 * kPi * f * 2.0 * t) * 0.18 + std::sin(2 * kPi * f * 0.5 * t) * 0.15;
    tr.Add(i0 + k, static_cast<float>(v * e * amp));
  }
}

// Round bass: sine with a little second harmonic, plucked envelope.
void Bass(Track& tr, double start, double dur, double midi, double amp) {
  const double f = MidiHz(midi);
  const double release = 0.12;
  const long i0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>((dur + release) * kRate);
  for (long k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kRate;
    // The 12 ms attack gives the pluck; the 0.9 s decay lets a held note sink before its release.
    double e = Env(t, dur, 0.012, release, 0.9);
    double v = std::sin(2 * kPi * f * t) + 0.25 * std::sin(4 * kPi * f * t);
    tr.Add(i0 + k, static_cast<float>(v * e * amp));
  }
}

// Soft bell / electric-piano melody voice: gentle two-operator FM whose brightness fades.
void Bell(Track& tr, double start, double dur, double midi, double amp, double decay = 0.6) {
  const double f = MidiHz(midi);
  const double release = 0.25;
  const long i0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>((dur + release) * kRate);
  for (long k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kRate;
    double e = Env(t, dur, 0.008, release, decay);
    // The modulation depth drops from 1.2 to about 0.44 after 0.25 s, so the overtones die away
    // sooner than the note itself.
    double index = 1.2 * std::exp(-t / 0.25);
    // With the modulator at twice the carrier the sidebands fall on odd multiples of f, so the
    // tone stays in tune.
    double v = std::sin(2 * kPi * f * t + index * std::sin(2 * kPi * f * 2.0 * t));
    tr.Add(i0 + k, static_cast<float>(v * e * amp));
  }
}

// Short filtered-noise tick (a brushed hi-hat, kept dark).
void Tick(Track& tr, double start, double amp, Noise& nz) {
  const long i0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>(0.06 * kRate);
  double lp = 0, prev = 0;
  for (long k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kRate;
    double x = nz.Next();
    // The difference of neighbouring samples weakens low frequencies; the smoothing two lines down
    // then weakens the highest ones.
    double hp = x - prev;  // remove the rumble
    prev = x;
    lp += 0.35 * (hp - lp);  // and the fizz
    tr.Add(i0 + k, static_cast<float>(lp * Env(t, 0.0, 0.002, 0.06, 0.0) * amp));
  }
}

// Soft kick: a sine falling in pitch.
void Kick(Track& tr, double start, double amp) {
  const long i0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>(0.3 * kRate);
  double phase = 0;
  for (long k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kRate;
    double f = 45 + 90 * std::exp(-t / 0.04);
    // The phase is summed step by step because the pitch changes, here from 135 Hz towards 45 Hz.
    // Computing sin(2 * pi * f * t) with a moving f would bend the pitch wrongly.
    phase += 2 * kPi * f / kRate;
    tr.Add(i0 + k, static_cast<float>(std::sin(phase) * Env(t, 0.0, 0.003, 0.3, 0.0) * amp));
  }
}

// Multi-tap echo applied on the (possibly circular) track.
void Echo(Track& tr, double delay, double gain, int taps) {
  // The taps read from this copy. Reading tr.s while adding to it would feed echoes back into
  // later echoes.
  std::vector<float> dry = tr.s;
  const long d = static_cast<long>(delay * kRate);
  for (int k = 1; k <= taps; ++k) {
    // Each tap is quieter by the same factor: a gain of 0.28 gives 0.28, 0.078 and 0.022. On a
    // one-shot, echoes past the end are cut off, so the track needs room for them.
    const float g = static_cast<float>(std::pow(gain, k));
    for (long i = 0; i < static_cast<long>(dry.size()); ++i) tr.Add(i + d * k, dry[static_cast<size_t>(i)] * g);
  }
}

// One-pole low-pass in place (on a loop the filter is run twice so its state wraps).
void LowPass(Track& tr, double cutoffHz) {
  const double a = 1.0 - std::exp(-2 * kPi * cutoffHz / kRate);
  double y = 0;
  // On a loop the first pass only brings y to the state it has at the end of the track; the second
  // overwrites out from there, so the first sample follows on from the last. Both passes read the
  // unfiltered tr.s, which is replaced only afterwards.
  const int passes = tr.loop ? 2 : 1;
  std::vector<float> out(tr.s.size());
  for (int p = 0; p < passes; ++p)
    for (size_t i = 0; i < tr.s.size(); ++i) {
      y += a * (tr.s[i] - y);
      out[i] = static_cast<float>(y);
    }
  tr.s = out;
}

// Scales the loudest sample to peak, up as well as down. It comes last in each sound, because
// mixing, filters and fades change the level. A silent track is left alone, which avoids a
// division by zero.
void Normalise(Track& tr, double peak) {
  float m = 0;
  for (float v : tr.s) m = std::max(m, std::fabs(v));
  if (m <= 0) return;
  const float g = static_cast<float>(peak / m);
  for (float& v : tr.s) v *= g;
}

// Short fades at both ends of a one-shot effect.
void Fades(Track& tr, double in, double out) {
  // Both lengths are capped at the track's own, and the outermost samples become exactly zero. On
  // a loop this would make an audible dip at the loop point.
  const size_t n = tr.s.size();
  const size_t ni = std::min(n, static_cast<size_t>(in * kRate));
  const size_t no = std::min(n, static_cast<size_t>(out * kRate));
  for (size_t i = 0; i < ni; ++i) tr.s[i] *= static_cast<float>(i) / static_cast<float>(ni);
  for (size_t i = 0; i < no; ++i) tr.s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(no);
}

// Writes a 44-byte header and then the samples. Numbers go out in the machine's own byte order, so
// this relies on a little-endian machine, as WAV requires.
bool WriteWav(const std::string& path, const Track& tr) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(tr.s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the sample data.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  // Size of the format block, which is the six fields that follow.
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second: one channel of 2-byte samples. This, the block size and the bit depth below
  // must change together.
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float v : tr.s) {
    // Clamping first keeps the result within 16 bits; scaling by 32767 makes both ends symmetric.
    // A peak of 0.55 is written as 18022.
    const int x = static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    u16(static_cast<uint16_t>(static_cast<int16_t>(x)));
  }
  // Closing flushes what is still buffered, so a late write error can show up here.
  return std::fclose(f) == 0;
}

// --- Music ------------------------------------------------------------------------

struct Note {
  // Start and length are counted in beats, and the scores below depend on this field order: {4,
  // 74, 1.5} is note 74 at beat 4 for one and a half beats.
  double beat, midi, beats;
};

// Chord tones (MIDI) of a bar: root first.
struct Chord {
  int root;
  int third;
  int fifth;
};

// BGM0: the campus theme. C major, 120 BPM, 8 bars = 16 s.
Track Bgm0() {
  const double beat = 0.5;
  // Must equal 8 bars * 4 beats * 0.5 s, or the wrapped tails would land off the beat.
  Track tr(16.0, true);
  const Chord prog[8] = {{48, 52, 55}, {43, 47, 50}, {45, 48, 52}, {41, 45, 48},
                         {48, 52, 55}, {43, 47, 50}, {41, 45, 48}, {43, 47, 50}};
  for (int bar = 0; bar < 8; ++bar) {
    const double t0 = bar * 4 * beat;
    const Chord& c = prog[bar];
    // The pads sit an octave above the written chord, 60, 64 and 67 in the first bar, and stop 0.1
    // s early so that only their release overlaps the next chord.
    for (int m : {c.root + 12, c.third + 12, c.fifth + 12}) Pad(tr, t0, 4 * beat - 0.1, m, 0.05);
    // The bass plays the root on the first beat and the fifth on the third, 48 and then 55 in the
    // first bar.
    Bass(tr, t0, beat * 1.5, c.root - 12 + 12, 0.22);
    Bass(tr, t0 + 2 * beat, beat * 1.5, c.fifth - 12 + 12 - (c.fifth > c.root + 7 ? 12 : 0), 0.17);
    // Broken-chord accompaniment on the off-beats.
    for (int k = 0; k < 4; ++k) Bell(tr, t0 + (k + 0.5) * beat, 0.2, (k % 2 ? c.fifth : c.third) + 24, 0.045, 0.25);
  }
  const Note mel[] = {
      {0, 76, 1},  {1, 79, 1},    {2, 81, 0.5}, {2.5, 79, 0.5}, {3, 76, 1},                     // C
      {4, 74, 1.5}, {5.5, 71, 0.5}, {6, 74, 2},                                                // G
      {8, 72, 1},  {9, 76, 1},    {10, 79, 1},  {11, 81, 1},                                   // Am
      {12, 77, 1.5}, {13.5, 76, 0.5}, {14, 74, 2},                                             // F
      {16, 76, 1}, {17, 79, 1},   {18, 84, 1},  {19, 83, 0.5}, {19.5, 81, 0.5},                // C
      {20, 79, 2}, {22, 74, 1},   {23, 76, 1},                                                 // G
      {24, 77, 1}, {25, 76, 1},   {26, 74, 1},  {27, 72, 1},                                   // F
      {28, 74, 2.5}, {30.5, 71, 0.5}, {31, 74, 1},                                             // G
  };
  // Notes are held for 90% of their written length, which separates repeated pitches.
  for (const Note& n : mel) Bell(tr, n.beat * beat, n.beats * beat * 0.9, n.midi, 0.16, 0.9);
  for (int b = 0; b < 32; ++b) {
    if (b % 2 == 0) Kick(tr, b * beat, 0.10);
  }
  // The delay is three quarters of a beat, so echoes fall between the notes. Echo needs the
  // finished mix, and Normalise must follow both steps that change the level.
  Echo(tr, 0.375, 0.28, 3);
  LowPass(tr, 5000);
  Normalise(tr, 0.55);
  return tr;
}

// BGM1: danger. A minor, 140 BPM, 8 bars, driving bass and a tense line.
Track Bgm1() {
  const double beat = 60.0 / 140.0;
  // 32 beats at 140 BPM come to about 13.71 s, exactly 302400 samples, so the loop keeps time.
  Track tr(32 * beat, true);
  Noise nz;
  const Chord prog[8] = {{45, 48, 52}, {45, 48, 52}, {41, 45, 48}, {40, 44, 47},
                         {45, 48, 52}, {45, 48, 52}, {38, 41, 45}, {40, 44, 47}};
  for (int bar = 0; bar < 8; ++bar) {
    const double t0 = bar * 4 * beat;
    const Chord& c = prog[bar];
    // Eight half-beat notes to a bar; the fourth and eighth jump up an octave. With root 45 that
    // is 33, 33, 33, 45, twice over.
    for (int e = 0; e < 8; ++e) Bass(tr, t0 + e * beat * 0.5, beat * 0.35, c.root - 12 + (e % 4 == 3 ? 12 : 0), 0.2);
    for (int k : {0, 2}) {
      // Short chord stabs half a beat after the first and third beats.
      for (int m : {c.root + 12, c.third + 12, c.fifth + 12}) Bell(tr, t0 + k * beat + beat * 0.5, 0.12, m, 0.04, 0.15);
    }
    Pad(tr, t0, 4 * beat - 0.05, c.root + 24, 0.03);
  }
  const Note mel[] = {
      {0, 69, 0.5}, {0.5, 72, 0.5}, {1, 76, 1}, {2, 75, 0.5}, {2.5, 76, 0.5}, {3, 72, 1},
      {4, 69, 0.5}, {4.5, 72, 0.5}, {5, 76, 1}, {6, 77, 1}, {7, 76, 1},
      {8, 77, 1},   {9, 76, 0.5},   {9.5, 74, 0.5}, {10, 72, 1}, {11, 69, 1},
      {12, 68, 1.5}, {13.5, 71, 0.5}, {14, 74, 1}, {15, 71, 1},
      {16, 81, 0.5}, {16.5, 79, 0.5}, {17, 76, 1}, {18, 75, 0.5}, {18.5, 76, 0.5}, {19, 72, 1},
      {20, 69, 0.5}, {20.5, 72, 0.5}, {21, 76, 1}, {22, 79, 1}, {23, 76, 1},
      {24, 74, 1},  {25, 77, 1},    {26, 81, 1}, {27, 77, 1},
      {28, 76, 1.5}, {29.5, 74, 0.5}, {30, 71, 1}, {31, 68, 1},
  };
  for (const Note& n : mel) Bell(tr, n.beat * beat, n.beats * beat * 0.85, n.midi, 0.13, 0.5);
  for (int b = 0; b < 32; ++b) {
    // Kicks alternate between strong and weak, with a tick halfway to the next one.
    Kick(tr, b * beat, b % 2 == 0 ? 0.14 : 0.07);
    Tick(tr, b * beat + beat * 0.5, 0.05, nz);
  }
  Echo(tr, beat * 0.75, 0.2, 2);
  LowPass(tr, 4500);
  Normalise(tr, 0.55);
  return tr;
}

// GAMEOVER: a slow, quiet minor phrase. 80 BPM, 4 bars = 12 s.
Track GameOver() {
  const double beat = 0.75;
  // Also a loop: 16 beats of 0.75 s. The last pad and the last melody note ring past 12 s and wrap
  // into the opening.
  Track tr(16 * beat, true);
  const Chord prog[4] = {{45, 48, 52}, {41, 45, 48}, {38, 41, 45}, {40, 44, 47}};
  for (int bar = 0; bar < 4; ++bar) {
    const double t0 = bar * 4 * beat;
    const Chord& c = prog[bar];
    for (int m : {c.root + 12, c.third + 12, c.fifth + 12}) Pad(tr, t0, 4 * beat - 0.2, m, 0.06);
    Bass(tr, t0, 3 * beat, c.root - 12 + 12, 0.2);
  }
  const Note mel[] = {{0, 76, 1.5}, {1.5, 74, 0.5}, {2, 72, 2},  {4, 72, 1.5}, {5.5, 69, 0.5}, {6, 65, 2},
                      {8, 69, 1.5}, {9.5, 67, 0.5}, {10, 65, 2}, {12, 64, 3}, {15, 68, 1}};
  for (const Note& n : mel) Bell(tr, n.beat * beat, n.beats * beat * 0.9, n.midi, 0.15, 1.4);
  Echo(tr, 0.5, 0.3, 3);
  LowPass(tr, 3500);
  Normalise(tr, 0.5);
  return tr;
}

// --- Effects ----------------------------------------------------------------------

// Noise shaped by an envelope and a low-pass, optionally with a falling low tone.
Track NoiseHit(double seconds, double cutoff, double decay, double toneHz, double toneAmp, uint32_t seed) {
  Track tr(seconds);
  Noise nz;
  // A different seed gives a different grain of noise. It must not equal the starting state, which
  // would make the state zero.
  nz.state ^= seed;
  const double a = 1.0 - std::exp(-2 * kPi * cutoff / kRate);
  double lp = 0, lp2 = 0, phase = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    lp += a * (nz.Next() - lp);
    // A second identical filter after the first makes the cut above the cutoff steeper.
    lp2 += a * (lp - lp2);
    // The release spans the whole track, so the hit reaches silence at its end however long the
    // decay is.
    const double e = Env(t, 0.0, 0.002, seconds, decay);
    double v = lp2 * e * 3.0;
    if (toneAmp > 0) {
      // The tone falls to half its starting pitch, for example from 140 Hz to 70 Hz. A toneAmp of
      // 0 leaves it out.
      const double f = toneHz * (0.5 + 0.5 * std::exp(-t / 0.08));
      phase += 2 * kPi * f / kRate;
      v += std::sin(phase) * toneAmp * Env(t, 0.0, 0.003, seconds, decay * 1.5);
    }
    tr.s[i] = static_cast<float>(v);
  }
  return tr;
}

// A decay of 0.05 s keeps the hit short, while the falling tone gives it weight.
Track MeleeHit() {
  Track tr = NoiseHit(0.3, 1200, 0.05, 140, 0.8, 11);
  Fades(tr, 0.002, 0.05);
  Normalise(tr, 0.7);
  return tr;
}

Track DeathG() {
  // A soft falling groan: a low voice-like tone gliding down with a breathy layer.
  Track tr(1.3);
  Noise nz;
  double phase = 0, lp = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch glides from 220 Hz down to 99 Hz at 1.2 s.
    const double f = 220 * std::pow(0.45, t / 1.2);
    phase += 2 * kPi * f / kRate;
    const double voice = std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase);
    lp += 0.05 * (nz.Next() - lp);
    // Hold and release add up to 0.9 + 0.4 = 1.3 s, the length of the track.
    const double e = Env(t, 0.9, 0.05, 0.4, 0.0);
    tr.s[i] = static_cast<float>((voice * 0.6 + lp * 2.0) * e);
  }
  // Done before the thud is mixed in, so only the voice and breath are filtered here.
  LowPass(tr, 2000);
  // A body falling at the end.
  Track thud = NoiseHit(0.35, 500, 0.06, 90, 1.0, 7);
  // The thud starts at 0.85 s and lasts 0.35 s, so it ends at 1.2 s, inside the track.
  for (size_t i = 0; i < thud.s.size(); ++i) tr.Add(static_cast<long>(0.85 * kRate + i), thud.s[i] * 0.8f);
  Fades(tr, 0.005, 0.1);
  Normalise(tr, 0.7);
  return tr;
}

Track Explosion(double seconds, double cutoff, double decay, uint32_t seed) {
  Track tr = NoiseHit(seconds, cutoff, decay, 60, 1.5, seed);
  // Slow rumble tail.
  Noise nz;
  // Multiplying the seed gives the rumble other noise than the hit above it, so the two layers
  // don't move together.
  nz.state ^= seed * 77u;
  double lp = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // So small a step keeps only the very low end of the noise, below roughly 35 Hz.
    lp += 0.01 * (nz.Next() - lp);
    // The rumble swells over 0.05 s and decays three times as slowly as the hit, so it is what
    // remains at the end.
    tr.s[i] += static_cast<float>(lp * 6.0 * Env(t, 0.0, 0.05, seconds, decay * 3));
  }
  Fades(tr, 0.003, 0.3);
  Normalise(tr, 0.75);
  return tr;
}

Track Capture() {
  // A bright, friendly three-note chime (an arrest made).
  Track tr(1.4);
  // Each note starts while the one before is still ringing. The last ends at 0.3 + 0.6 + 0.25 =
  // 1.15 s, so nothing is cut off at 1.4 s.
  Bell(tr, 0.00, 0.25, 79, 0.5, 0.5);
  Bell(tr, 0.15, 0.25, 84, 0.5, 0.5);
  Bell(tr, 0.30, 0.6, 88, 0.5, 0.7);
  Fades(tr, 0.002, 0.2);
  Normalise(tr, 0.6);
  return tr;
}

Track Patocar() {
  // Patrol-car siren: a tone gliding up and down, two cycles in a seamless 3 s loop.
  Track tr(3.0, true);
  double phase = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Runs from 0 to 1 and back in 1.5 s, which moves the pitch between 620 and 950 Hz. The track
    // length must stay a multiple of 1.5 s.
    const double sweep = 0.5 - 0.5 * std::cos(2 * kPi * t / 1.5);
    const double f = 620 + 330 * sweep;
    phase += 2 * kPi * f / kRate;
    // The overtones are whole multiples of the same phase, so they close at the loop point along
    // with the base tone.
    tr.s[i] = static_cast<float>(std::sin(phase) + std::sin(3 * phase) / 6 + std::sin(5 * phase) / 20);
  }
  // The mean pitch (785 Hz) times 3 s is a whole number of cycles, so the phase closes at the loop point.
  LowPass(tr, 3000);
  Normalise(tr, 0.5);
  return tr;
}

Track Coin() {
  Track tr(0.7);
  Bell(tr, 0.0, 0.07, 83, 0.5, 0.2);
  // The higher note comes in just as the first begins its release, and it ends at 0.67 s, inside
  // the track.
  Bell(tr, 0.07, 0.35, 88, 0.6, 0.35);
  Fades(tr, 0.002, 0.1);
  Normalise(tr, 0.6);
  return tr;
}

// Two clicks 90 ms apart: a bright one without a tone, then a duller one with a little body.
Track Shutter() {
  Track tr(0.25);
  Track a = NoiseHit(0.03, 4000, 0.006, 0, 0, 3);
  Track b = NoiseHit(0.06, 2500, 0.012, 300, 0.3, 5);
  for (size_t i = 0; i < a.s.size(); ++i) tr.Add(static_cast<long>(i), a.s[i]);
  for (size_t i = 0; i < b.s.size(); ++i) tr.Add(static_cast<long>(0.09 * kRate + i), b.s[i]);
  Fades(tr, 0.001, 0.02);
  Normalise(tr, 0.6);
  return tr;
}

// Sliding class door: a wooden rumble along the rail, ending in a soft knock when closing.
Track Door(bool closing) {
  Track tr(0.9);
  Noise nz;
  nz.state ^= closing ? 99u : 42u;
  double lp = 0, lp2 = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    lp += 0.04 * (nz.Next() - lp);
    lp2 += 0.04 * (lp - lp2);
    // Shakes the level between 0.6 and 1.4, 23 times a second, for the rattle of the rail.
    const double wobble = 1.0 + 0.4 * std::sin(2 * kPi * 23 * t);
    tr.s[i] = static_cast<float>(lp2 * 8.0 * wobble * Env(t, 0.55, 0.08, 0.2, 0.0));
  }
  Track knock = NoiseHit(0.25, 700, 0.04, 180, 0.9, closing ? 13u : 17u);
  // Opening gets the knock too, at about a third of the level.
  const float g = closing ? 1.0f : 0.35f;
  // The knock comes in as the rumble fades, between 0.55 and 0.75 s, and ends at 0.87 s, before
  // the track does.
  for (size_t i = 0; i < knock.s.size(); ++i) tr.Add(static_cast<long>(0.62 * kRate + i), knock.s[i] * g);
  Fades(tr, 0.005, 0.05);
  Normalise(tr, 0.6);
  return tr;
}

// The variants differ only in noise grain and tone; the shared peak keeps a walk even in loudness.
Track Footstep(uint32_t seed, double tone) {
  Track tr = NoiseHit(0.16, 900, 0.025, tone, 0.5, seed);
  Fades(tr, 0.002, 0.04);
  Normalise(tr, 0.5);
  return tr;
}

// Engine idle loop: harmonics of the firing rate with a gentle pulse; 2 s, whole cycles.
Track Engine(double firingHz, double seconds) {
  // For a smooth loop, firingHz * 0.5 * seconds must be a whole number, as the pulse is the
  // slowest wave: 30 Hz over 2 s gives 30 pulses, 45 Hz gives 45.
  Track tr(seconds, true);
  Noise nz;
  double lp = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    // Higher harmonics weaken quickly: the first has weight 1, the second about 0.36 and the sixth
    // about 0.05.
    for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * firingHz * h * t) / (h * h * 0.6 + 0.4);
    const double pulse = 0.7 + 0.3 * std::sin(2 * kPi * firingHz * 0.5 * t);
    lp += 0.02 * (nz.Next() - lp);
    tr.s[i] = static_cast<float>(v * pulse + lp * 0.8);
  }
  LowPass(tr, 1800);
  Normalise(tr, 0.5);
  return tr;
}

Track Gunshot(double seconds, double cutoff, double decay, double tone, uint32_t seed, double peak) {
  Track tr = NoiseHit(seconds, cutoff, decay, tone, 0.9, seed);
  // Two quiet repeats at 0.11 and 0.22 s. The fade comes after them because it must also close off
  // echoes cut at the end.
  Echo(tr, 0.11, 0.25, 2);
  Fades(tr, 0.001, 0.1);
  Normalise(tr, peak);
  return tr;
}

Track Rocket() {
  // A launch thump followed by a receding whoosh.
  Track tr = NoiseHit(1.2, 700, 0.5, 80, 1.0, 23);
  Fades(tr, 0.005, 0.3);
  Normalise(tr, 0.65);
  return tr;
}

Track Beam() {
  Track tr(0.6);
  double phase = 0;
  for (size_t i = 0; i < tr.s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Falls from 1700 Hz to about 430 Hz at the end of the 0.6 s.
    const double f = 1400 * std::exp(-t / 0.25) + 300;
    phase += 2 * kPi * f / kRate;
    tr.s[i] = static_cast<float>((std::sin(phase) + 0.3 * std::sin(2 * phase)) * Env(t, 0.3, 0.005, 0.3, 0.0));
  }
  Fades(tr, 0.002, 0.05);
  Normalise(tr, 0.4);
  return tr;
}

// The name becomes the file name without its ending. The sound is only made when make is called,
// so main holds one finished track at a time.
struct Job {
  const char* name;
  std::function<Track()> make;
};

}  // namespace

// Exits with 2 without a folder, 1 if a file couldn't be written, and 0 otherwise. The folder must
// already exist, since opening a file doesn't create it.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_gen <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Job jobs[] = {
      {"DEATH_G", DeathG},
      {"MELEE_HIT", MeleeHit},
      {"EXPLOSION", [] { return Explosion(2.2, 600, 0.35, 31); }},
      {"EXPLOSION2", [] { return Explosion(1.5, 1100, 0.2, 37); }},
      {"CAPTURE", Capture},
      {"PATOCAR", Patocar},
      {"BGM0", Bgm0},
      {"BGM1", Bgm1},
      {"GAMEOVER", GameOver},
      {"FOOTSTEP1", [] { return Footstep(101, 110); }},
      {"FOOTSTEP2", [] { return Footstep(202, 95); }},
      {"FOOTSTEP3", [] { return Footstep(303, 125); }},
      {"FOOTSTEP4", [] { return Footstep(404, 100); }},
      {"COIN", Coin},
      {"SHUTTER", Shutter},
      {"DOOR_OPEN", [] { return Door(false); }},
      {"DOOR_CLOSE", [] { return Door(true); }},
      {"ENGINE", [] { return Engine(30.0, 2.0); }},
      {"ENGINE_BIKE", [] { return Engine(45.0, 2.0); }},
      {"GUNSHOT", [] { return Gunshot(0.5, 2500, 0.05, 150, 41, 0.7); }},
      {"GUNSHOT_RIFLE", [] { return Gunshot(0.6, 3000, 0.06, 120, 43, 0.7); }},
      {"GUNSHOT_SHOTGUN", [] { return Gunshot(0.8, 1800, 0.1, 90, 47, 0.75); }},
      {"ROCKET", Rocket},
      {"BEAM", Beam},
  };
  int failures = 0;
  for (const Job& j : jobs) {
    const Track tr = j.make();
    const std::string path = dir + "/" + j.name + ".wav";
    if (!WriteWav(path, tr)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      // Counted rather than fatal, so one bad file doesn't stop the sounds after it.
      ++failures;
      continue;
    }
    std::printf("%-16s %6.2f s\n", j.name, tr.Seconds());
  }
  return failures ? 1 : 0;
}
