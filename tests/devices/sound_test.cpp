// The WAV reader, the sound entries and the sound commands; the sound played
// through SDL's disk audio driver, whose output file is read back and measured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/devices/commands.h"
#include "runtime/devices/sound_device.h"
#include "runtime/devices/wave_reader.h"
#include "runtime/files/media_archive_format.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/error_state.h"
#include "tests/devices/wave_test_files.h"

namespace {

using wavetest::MakeWave;
using wavetest::WaveLayout;

// Runs the reader over bytes in memory and tells whether it accepts them. Callers pass temporaries
// and look at the sound afterwards, so the sound has to own its samples.
bool ReadWave(const std::vector<uint8_t>& file, WaveSound* sound) {
  ArchiveSource source;
  source.OpenMemory(file.data(), file.size());
  return ReadWaveSound(source, sound);
}

TEST(WaveReader, LayoutsAndFormats) {
  struct Case {
    const char* what;
    WaveLayout layout;
    bool loads;
    // Bytes of samples kept after the read; 0 for the refused layouts, so a failed read has to
    // leave the sound empty.
    size_t sampleBytes;
  };
  // Applies one change to a default layout, so that each row names only what differs from the
  // plain file.
  auto with = [](auto change) {
    WaveLayout layout;
    change(layout);
    return layout;
  };
  const std::vector<uint8_t> eight(10, 0x80);
  // Whole frames count, not the declared size: the row that declares 4000 bytes but holds 10 keeps
  // 8, two frames of 4 bytes. The row with 24 valid bits is refused against the default 16 stored
  // bits, while 24 of 32 loads.
  const Case cases[] = {
      {"plain", WaveLayout{}, true, 4},
      {"LIST before and after fmt", with([](WaveLayout& l) { l.listBeforeFormat = l.listAfterFormat = true; }), true, 4},
      {"18-byte fmt", with([](WaveLayout& l) { l.formatBytes = 18; }), true, 4},
      {"odd fmt with pad", with([](WaveLayout& l) { l.formatBytes = 19; }), true, 4},
      {"odd LIST with pad", with([](WaveLayout& l) { l.listAfterFormat = true; l.listBytes = 3; }), true, 4},
      {"8-bit mono", with([&](WaveLayout& l) { l.channels = 1; l.bits = 8; l.rate = 11025; l.samples = eight; }), true, 10},
      {"float", with([](WaveLayout& l) { l.tag = 3; l.bits = 32; l.samples.assign(16, 0); }), true, 16},
      {"data longer than the file", with([](WaveLayout& l) { l.declaredDataBytes = 4000; l.samples.assign(10, 1); }), true, 8},
      {"extensible PCM", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; }), true, 4},
      {"extensible float", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; l.subFormat = 3; l.bits = 32; l.samples.assign(16, 0); }), true, 16},
      {"extensible 24 of 32 bits", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; l.bits = 32; l.validBits = 24; l.samples.assign(16, 0); }), true, 16},
      {"extensible, odd chunk with pad", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 41; }), true, 4},
      {"extensible ADPCM", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; l.subFormat = 2; }), false, 0},
      {"extensible foreign sub-format", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; l.foreignSubFormat = true; }), false, 0},
      {"extensible without its extension", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 18; }), false, 0},
      {"extensible, more valid bits than stored", with([](WaveLayout& l) { l.tag = 0xFFFE; l.formatBytes = 40; l.validBits = 24; }), false, 0},
      {"ADPCM", with([](WaveLayout& l) { l.tag = 2; }), false, 0},
      {"64-bit float", with([](WaveLayout& l) { l.tag = 3; l.bits = 64; l.samples.assign(16, 0); }), false, 0},
      {"3 channels", with([](WaveLayout& l) { l.channels = 3; l.samples.assign(6, 0); }), false, 0},
      {"0 channels", with([](WaveLayout& l) { l.channels = 0; }), false, 0},
      {"12-bit", with([](WaveLayout& l) { l.bits = 12; }), false, 0},
      {"rate 0", with([](WaveLayout& l) { l.rate = 0; }), false, 0},
      {"short fmt", with([](WaveLayout& l) { l.formatBytes = 14; }), false, 0},
      {"no samples", with([](WaveLayout& l) { l.samples.clear(); }), false, 0},
  };
  for (const Case& c : cases) {
    WaveSound sound;
    EXPECT_EQ(ReadWave(MakeWave(c.layout), &sound), c.loads) << c.what;
    EXPECT_EQ(sound.samples.size(), c.sampleBytes) << c.what;
    if (c.loads) {
      EXPECT_EQ(sound.format.channels, c.layout.channels) << c.what;
      EXPECT_EQ(sound.format.rate, static_cast<int>(c.layout.rate)) << c.what;
      EXPECT_EQ(sound.format.bitsPerSample, c.layout.bits) << c.what;
    }
  }
  // a block-align field that does not fit channels and bits
  std::vector<uint8_t> file = MakeWave(WaveLayout{});
  // With a 12-byte RIFF header and an 8-byte chunk header before fmt, byte 32 is the low byte of
  // block align. Two channels of 16 bits need 4.
  file[32] = 3;
  WaveSound sound;
  EXPECT_FALSE(ReadWave(file, &sound));
}

// Cuts the file at each length short of the full one and works out independently how many frames
// should survive.
TEST(WaveReader, TruncatedAtEveryByte) {
  WaveLayout layout;
  layout.listBeforeFormat = true;
  layout.samples = wavetest::SquareWave(3, 1000);
  const std::vector<uint8_t> file = MakeWave(layout);
  // Taking the samples as the file's last bytes, this is everything before them. A cut at or below
  // it leaves no frames, and the comparison below also keeps the unsigned subtraction from
  // wrapping.
  const size_t header = file.size() - layout.samples.size();
  for (size_t length = 0; length < file.size(); ++length) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
    WaveSound sound;
    const bool loads = ReadWave(cut, &sound);
    // the data chunk is clamped to the whole frames that are there
    const size_t frames = length > header ? (length - header) / 4 : 0;
    // A cut 7 bytes past the header holds one whole frame and loads 4 bytes; 3 bytes past it holds
    // none, which counts as a failed load.
    EXPECT_EQ(loads, frames > 0) << length;
    EXPECT_EQ(sound.samples.size(), frames * 4) << length;
  }
}

// Attenuation is in hundredths of a decibel, 2000 * log10(percent / 100) cut towards zero: 50
// gives -602.06 and so -602, 99 gives -8.7 and so -8. Zero and below take the floor of -10000.
TEST(SoundVolume, PercentToAttenuationAndGain) {
  const struct {
    int percent, attenuation;
  } cases[] = {{0, -10000}, {-5, -10000}, {1, -4000}, {10, -2000}, {50, -602}, {99, -8}, {100, 0}};
  for (const auto& c : cases) EXPECT_EQ(VolumeAttenuation(c.percent), c.attenuation) << c.percent;
  // The floor means true silence: the plain formula would give 10^-5 here, not 0.
  EXPECT_EQ(AttenuationGain(-10000), 0.0);
  EXPECT_NEAR(AttenuationGain(-602), 0.5, 1e-3);
  EXPECT_EQ(AttenuationGain(0), 1.0);
}

// Mixes two voices without any device. Each holds two stereo frames, so the sums are 60000 and
// -60000, which must be held at the 16-bit limits.
TEST(SoundMixer, SumsSaturateInsteadOfWrapping) {
  auto loud = std::make_shared<SoundSamples>(SoundSamples{30000, -30000, 30000, -30000});
  SoundVoice a, b;
  for (SoundVoice* voice : {&a, &b}) {
    voice->samples = loud;
    SetVoiceLevel(*voice, 0, 0);
    voice->playing = true;
  }
  SoundMixer mixer;
  mixer.Add(&a);
  mixer.Add(&b);
  // Filled with ones so that the zeros expected after the voices end prove that Mix overwrites the
  // whole buffer rather than adding to it.
  int16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  mixer.Mix(out, 4);
  EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{32767, -32768, 32767, -32768, 0, 0, 0, 0}));
  // A voice that runs out during a mix stops and goes back to its first frame, ready to be played
  // again.
  EXPECT_FALSE(a.playing);
  EXPECT_EQ(a.frame, 0u);
}

// --- with an output device: SDL's disk audio driver writing to a file ---

class SoundTest : public ::testing::Test {
 protected:
  // The directory comes first because the driver is given a file inside it. Each test gets a fresh
  // table, so sound numbers carry nothing over from another test.
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char dirTemplate[] = "/tmp/valdremo-soundXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir = dirTemplate;
    output = dir + "/output.raw";
    OpenDevice("disk");
    SoundTable = new Sound[kSoundTableSize];
  }
  // Entries point to the device, so they are deleted before it is released. After OutputAfter the
  // device is already released, so Release has to bear a second call.
  void TearDown() override {
    delete[] SoundTable;
    SoundTable = nullptr;
    device.Release();
    SoundDeviceObject = nullptr;
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Opens the device on the named SDL driver, releasing the earlier one first. The environment is
  // set only around Init, so the choice does not leak into later tests.
  void OpenDevice(const char* driver) {
    device.Release();
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    opened = device.Init(0);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    SoundDeviceObject = &device;
  }

  std::string WriteWave(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed to a loader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A second of 16-bit stereo square wave at 22050 Hz, loaded as sound n.
  void LoadSquare(int n, int channels, int16_t amplitude = 8000, int frames = 22050) {
    WaveLayout layout;
    layout.samples = wavetest::SquareWave(frames, amplitude);
    // The channels argument is how many copies of the sound can play at once, not its stereo
    // layout.
    LoadSound(WriteWave("square" + std::to_string(n) + ".wav", MakeWave(layout)).c_str(), n, channels);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(ErrorState.errorCode, 0);
  }

  // Left and right samples the device wrote, after the output ran for ms.
  std::vector<int16_t> OutputAfter(int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    // Releasing closes the output file, so that everything written can be read back. The test has
    // to call OpenDevice again before it plays anything more.
    device.Release();
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Halving the size drops an odd last byte, and the copy avoids reading the char buffer through
    // an int16_t pointer.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  SoundDevice device;
  // Result of the latest Init: 1 when the device opened, 0 when it did not.
  int32_t opened = 0;
  std::string dir, output;
};

// Root mean square of one side (0 left, 1 right) over the frames that sound.
double Level(const std::vector<int16_t>& samples, int side) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    // Frames silent on both sides lie before or after the sound and would pull the mean down. A
    // frame with one silent side still counts, so a side panned away measures exactly 0.
    if (samples[i] == 0 && samples[i + 1] == 0) continue;
    sum += double(samples[i + side]) * samples[i + side];
    ++count;
  }
  // An output that is silent throughout has no frames to divide by.
  return count ? std::sqrt(sum / count) : 0.0;
}

// Half the reference gives -6.02. A level of 0 gives minus infinity, so callers test for silence
// separately.
double Decibels(double level, double reference) { return 20.0 * std::log10(level / reference); }

// A handle is the sound number times 256 plus the channel, so sound 2 gives 512, 513 and 514. The
// fourth play goes round to 512. The sounds last a second, so they are still running while the
// test asks about them.
TEST_F(SoundTest, ChannelsTakeTurnsAndABusySingleChannelRefuses) {
  ASSERT_EQ(opened, 1);
  LoadSquare(1, 1);
  LoadSquare(2, 3);
  EXPECT_EQ(SoundTable[2].channels, 3);
  EXPECT_EQ(PlaySoundNumber(1, 0, 1), 256);
  // The only channel is busy: the play is refused with -1, and this is not an error.
  EXPECT_EQ(PlaySoundNumber(1, 0, 1), -1);
  EXPECT_EQ(ErrorState.errorCode, 0);
  std::vector<int> handles;
  for (int i = 0; i < 4; ++i) handles.push_back(PlaySoundNumber(2, 0, 1));
  EXPECT_EQ(handles, (std::vector<int>{512, 513, 514, 512}));
  EXPECT_EQ(SoundPlaying(513), 1);
  StopSound(513);
  EXPECT_EQ(SoundPlaying(513), 0);
  EXPECT_EQ(SoundPlaying(514), 1);
  StopAllSounds();
  EXPECT_EQ(SoundPlaying(514) + SoundPlaying(512) + SoundPlaying(256), 0);
  LoadSquare(3, 9);
  EXPECT_EQ(SoundTable[3].channels, 4) << "channels are held to 1..4";
  SoundTable[3].SetVolume(50);
  // The loop dereferences every slot of the array, which works here because this entry has all its
  // channels.
  for (SoundVoice* voice : SoundTable[3].channel) EXPECT_EQ(voice->attenuation, -602);
}

TEST_F(SoundTest, NumbersHandlesAndClamps) {
  ASSERT_EQ(opened, 1);
  // Free slots are looked for from the top of the table down.
  EXPECT_EQ(FreeSoundSlot(), 4095);
  LoadSquare(4095, 1);
  EXPECT_EQ(FreeSoundSlot(), 4094);
  LoadSquare(5, 3);
  PlaySoundNumber(5, 0, 1);
  PlaySoundNumber(5, 0, 1);
  // The third play lands on channel 2: 5 * 256 + 2.
  EXPECT_EQ(PlaySoundNumber(5, 0, 1), 1282);
  EXPECT_EQ(SoundPlaying(1282), 1);
  const struct {
    double pan, volume;
    int32_t panUnits, attenuation;
  } levels[] = {{0, 1, 0, 0}, {0, 0.5, 0, -602}, {3, 2, 10000, 0}, {-0.5, 0, -5000, -10000}, {-7, -1, -10000, -10000}};
  // Pan is held to -1..1 and scaled by 10000, volume is held to 0..1: pan 3 gives 10000, volume 2
  // gives attenuation 0. After the play, current names the channel that carries these levels.
  for (const auto& c : levels) {
    StopAllSounds();
    PlaySoundNumber(5, c.pan, c.volume);
    const SoundVoice& voice = *SoundTable[5].channel[SoundTable[5].current];
    EXPECT_EQ(voice.pan, c.panUnits) << c.pan;
    EXPECT_EQ(voice.attenuation, c.attenuation) << c.volume;
  }
  const struct {
    const char* what;
    int (*call)();
  } refusals[] = {
      {"SoundPlaying(-1)", [] { return SoundPlaying(-1); }},
      {"SoundPlaying(4096 * 256)", [] { return SoundPlaying(4096 * 256); }},
      {"PlaySoundNumber(4096)", [] { return PlaySoundNumber(4096, 0, 1); }},
      {"PlaySoundNumber(-1)", [] { return PlaySoundNumber(-1, 0, 1); }},
  };
  for (const auto& r : refusals) {
    // Cleared for each call, so that the code checked below comes from this call alone.
    ClearErrorCode();
    EXPECT_EQ(r.call(), 0) << r.what;
    EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory) << r.what;
  }
  ClearErrorCode();
  // Unlike SoundPlaying, StopSound passes over handles outside the table without setting an error.
  StopSound(-1);
  StopSound(4096 * 256 + 1);
  StopSound(INT32_MAX);
  EXPECT_EQ(ErrorState.errorCode, 0);
  LoadSound("x.wav", 4096, 1);
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  LoadSound("x.wav", -1, 1);
  EXPECT_EQ(ErrorState.errorCode, kErrorOutOfMemory);
  LoadSound((dir + "/missing.wav").c_str(), 7, 1);
  EXPECT_EQ(ErrorState.errorCode, kErrorNoSuchFile);
  EXPECT_EQ(SoundTable[7].channels, 0);
  // A valid number with nothing loaded gives -1, whereas a number outside the table gives 0 and an
  // error.
  EXPECT_EQ(PlaySoundNumber(7, 0, 1), -1);
}

TEST_F(SoundTest, LoadsFromAMemoryName) {
  ASSERT_EQ(opened, 1);
  WaveLayout layout;
  layout.samples = wavetest::SquareWave(100, 100);
  const std::vector<uint8_t> file = MakeWave(layout);
  RegisterMemoryBlock(file.data(), static_cast<uint32_t>(file.size()));
  LoadSound(MakeMemoryName(file.data(), static_cast<uint32_t>(file.size())).c_str(), 9, 2);
  // The block is unregistered before the entry is checked: loading has to have copied what it
  // needs.
  UnregisterMemoryBlock(file.data());
  EXPECT_EQ(ErrorState.errorCode, 0);
  EXPECT_EQ(SoundTable[9].channels, 2);
  EXPECT_EQ(SoundTable[9].channel[0]->samples, SoundTable[9].channel[1]->samples) << "one copy of the samples";
}

// Fills a buffer piece by piece from a reader. A position of -1 continues where the reader stands,
// any other moves it there first; each fill starts at the buffer's beginning and silences the
// rest.
TEST_F(SoundTest, BufferIsMadeThenFilledFromAWaveReader) {
  ASSERT_EQ(opened, 1);
  WaveLayout layout;
  layout.samples = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};  // three 16-bit stereo frames
  const std::vector<uint8_t> file = MakeWave(layout);
  WaveReader reader;
  ASSERT_TRUE(reader.OpenMemory(file.data(), file.size()));
  // Opening leaves the reader at the first sample, so byte offsets of later frames can be added to
  // this.
  const uint64_t firstSample = reader.Position();

  Sound& sound = SoundTable[20];
  // Set by hand because no LoadSound has prepared this entry.
  sound.device = &device;
  ASSERT_TRUE(sound.CreateBuffer(12, 22050, 16, 4, true));
  EXPECT_EQ(sound.channels, 1) << "an entry made on its own plays as one channel";
  EXPECT_FALSE(sound.FillBuffer(&reader, 16, -1)) << "more than the buffer holds";
  // the second frame, read from where it lies in the file, into the buffer's start
  ASSERT_TRUE(sound.FillBuffer(&reader, 4, static_cast<int32_t>(firstSample + 4)));
  EXPECT_EQ(*sound.channel[0]->samples, (SoundSamples{3, 4, 0, 0, 0, 0}));
  ASSERT_TRUE(sound.FillBuffer(&reader, 4, -1)) << "goes on where the last read ended";
  EXPECT_EQ(*sound.channel[0]->samples, (SoundSamples{5, 6, 0, 0, 0, 0}));
  EXPECT_FALSE(sound.FillBuffer(&reader, 4, -1)) << "the reader is at its end";
  EXPECT_EQ(PlaySoundNumber(20, 0, 1), 20 * 256);

  // every channel of a loaded sound plays what is filled in later
  LoadSquare(21, 3);
  Sound& loaded = SoundTable[21];
  // The new buffer replaces the loaded samples but keeps the three channels.
  ASSERT_TRUE(loaded.CreateBuffer(4, 22050, 16, 4, true));
  // The reader stood at its end, so an explicit position is needed to read again.
  ASSERT_TRUE(loaded.FillBuffer(&reader, 4, static_cast<int32_t>(firstSample)));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(*loaded.channel[c]->samples, (SoundSamples{1, 2})) << c;

  // 8-bit samples start silent, as 128
  Sound& eight = SoundTable[22];
  eight.device = &device;
  ASSERT_TRUE(eight.CreateBuffer(2, 22050, 8, 1, false));
  ASSERT_TRUE(eight.FillBuffer(&reader, 0, static_cast<int32_t>(firstSample)));
  // Nothing was copied, so this is the initial silence. Two mono frames are kept as 16-bit stereo,
  // hence four zeros.
  EXPECT_EQ(*eight.channel[0]->samples, (SoundSamples{0, 0, 0, 0}));

  // Block size must equal channels times bytes per sample. The 12-bit row meets that, 2 * 12 / 8 =
  // 3, so it is the bit depth that gets it refused.
  const struct {
    const char* what;
    int32_t bytes, rate, bits, blockAlign;
    bool stereo, isFloat;
  } refusals[] = {
      {"block size not fitting", 8, 22050, 16, 2, true, false}, {"12-bit", 6, 22050, 12, 3, true, false},
      {"16-bit float", 8, 22050, 16, 4, true, true},            {"rate 0", 8, 0, 16, 4, true, false},
      {"less than a block", 2, 22050, 16, 4, true, false},      {"negative size", -4, 22050, 16, 4, true, false},
  };
  for (const auto& r : refusals) {
    Sound& entry = SoundTable[23];
    // Loaded anew for each row, so that a refused CreateBuffer has a device and channels to clear:
    // failure empties the entry instead of leaving the old sound.
    LoadSquare(23, 2);
    EXPECT_FALSE(entry.CreateBuffer(r.bytes, r.rate, r.bits, r.blockAlign, r.stereo, r.isFloat)) << r.what;
    EXPECT_EQ(entry.device, nullptr) << r.what;
    EXPECT_EQ(entry.channels, 0) << r.what;
    EXPECT_EQ(entry.channel[0], nullptr) << r.what;
  }
}

TEST_F(SoundTest, WithoutAnOutputLoadsFailAndNothingElseBreaks) {
  OpenDevice("no-such-driver");
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(device.GetCaps());
  WaveLayout layout;
  // The file itself is good; the load fails for want of an output, and reports that with the same
  // code as a missing file.
  LoadSound(WriteWave("a.wav", MakeWave(layout)).c_str(), 1, 1);
  EXPECT_EQ(ErrorState.errorCode, kErrorNoSuchFile);
  EXPECT_EQ(PlaySoundNumber(1, 0, 1), -1);
  EXPECT_EQ(SoundPlaying(256), 0);
  StopAllSounds();
}

TEST_F(SoundTest, OutputIsSilentWithNothingPlayingOrAtVolumeZero) {
  ASSERT_EQ(opened, 1);
  LoadSquare(1, 1);
  PlaySoundNumber(1, 0, 0);
  std::vector<int16_t> samples = OutputAfter(150);
  // Keeps an empty or very short output from passing the loop below unnoticed.
  ASSERT_GT(samples.size(), 1000u);
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

TEST_F(SoundTest, OutputFollowsTheVolumeAndPanLaws) {
  ASSERT_EQ(opened, 1);
  // Pan takes 100 dB times its size off the far side, and volume takes its loss off both. Pan 0.5
  // at volume 0.25 gives -12.04 on the right and -12.04 - 50 = -62.04 on the left. -999 stands for
  // full silence.
  const struct {
    double pan, volume, leftDb, rightDb;  // expected levels against the sound's own
  } cases[] = {{0, 1, 0, 0}, {0, 0.5, -6.02, -6.02}, {-1, 1, 0, -999}, {1, 1, -999, 0}, {0.5, 0.25, -62.04, -12.04}};
  constexpr int16_t kAmplitude = 8000;
  for (const auto& c : cases) {
    // OutputAfter released the device of the case before, and each case needs an output holding
    // its own sound alone.
    OpenDevice("disk");
    ASSERT_EQ(opened, 1);
    // 2205 frames last a tenth of a second, well within the 250 ms the output runs.
    LoadSquare(1, 1, kAmplitude, 2205);
    PlaySoundNumber(1, c.pan, c.volume);
    std::vector<int16_t> samples = OutputAfter(250);
    const double expected[2] = {c.leftDb, c.rightDb};
    for (int side = 0; side < 2; ++side) {
      const double level = Level(samples, side);
      if (expected[side] < -100) {
        EXPECT_EQ(level, 0.0) << "pan " << c.pan << " side " << side;
      } else {
        // The quietest level is about 6 out of 32767, where rounding to whole samples alone shifts
        // the result by a good part of a decibel.
        EXPECT_NEAR(Decibels(level, kAmplitude), expected[side], 1.0) << "pan " << c.pan << " side " << side;
      }
    }
  }
}

}  // namespace
