/*
 * Renders the cabinet and reverb models' impulse responses into wave files. The two step functions
 * hold the designs, have the models compute the signals and pass pointers to them to
 * kwxWriteImpulse. That function interleaves the channels once and gives the same samples to
 * writeWave twice, first with an encoding marker for the data folder, then without one for the
 * plain twin. The bytes go to the path that stage() returns, while error texts name the path under
 * target(). A failed write throws kwxDatagenError and so ends the step at that file.
 */
#include "kwxImpulseFiles.h"

#include "kwxCabinetModel.h"
#include "kwxReverbModel.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <cstdint>
#include <cstring>

namespace {

// Weaves the channels frame by frame, as wave data wants them: with two channels, frame 1 of
// channel 1 lands at 1 * 2 + 1 = 3.
std::vector<float> interleave(const std::vector<const kwxSignal*>& channels)
{
    // The first channel sets the length, so the list must not be empty and no other channel may be
    // shorter; the tail of a longer one would be dropped.
    const std::size_t frames = channels.front()->size();
    std::vector<float> samples(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            samples[i * channels.size() + c] = static_cast<float>((*channels[c])[i]);
    return samples;
}

// "fmt " of 32-bit float samples: tag 3, channels, rate, byte rate, block align, bits.
std::vector<std::uint8_t> floatFormat(int channels)
{
    std::vector<std::uint8_t> format(16, 0);
    // Stores the low byte first whatever the host's byte order: 44100 (0xAC44) at offset 4 becomes
    // 44 AC 00 00.
    auto put = [&](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            format[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::uint32_t rate = static_cast<std::uint32_t>(kwxDatagenRate);
    put(0, 3, 2);
    put(2, static_cast<std::uint32_t>(channels), 2);
    put(4, rate, 4);
    // Bytes per second and bytes per frame both follow from four bytes a sample: stereo gives
    // 44100 * 2 * 4 = 352800 and 2 * 4 = 8.
    put(8, rate * static_cast<std::uint32_t>(channels) * 4, 4);
    put(12, static_cast<std::uint32_t>(channels) * 4, 2);
    put(14, 32, 2);
    return format;
}

// samples must already be interleaved for the given number of channels; nothing here checks that
// the two agree. An encoding of 0 leaves the marker out.
void writeWave(const std::string& path, const std::string& shownName, const std::vector<float>& samples,
               int channels, int encoding)
{
    // Declared outside the inner block so that the result outlives the file object, which is
    // destroyed before the throw below.
    bool bOk = true;
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        bOk = wave.isOpen();
        if (bOk && encoding != 0)
            bOk = wave.writeDataEncodingMarker(encoding, "");
        const std::vector<std::uint8_t> format = floatFormat(channels);
        // From here a failure short-circuits the remaining writes, so no data chunk follows a
        // format chunk that could not be written.
        bOk = bOk && wave.writeCompleteChunk(KWX_CHUNK_FMT, format.data(), static_cast<std::int64_t>(format.size()));
        bOk = bOk && wave.writeCompleteChunk(KWX_CHUNK_DATA, samples.data(),
                                             static_cast<std::int64_t>(samples.size() * sizeof(float)));
        // Close() stands on the left of && so that it runs even after an earlier failure, and its
        // own failure counts as a write error too.
        bOk = wave.Close() && bOk;
    }
    if (!bOk)
        throw kwxDatagenError("cannot write " + shownName);
}

// One impulse to make; name is relative to the "impulses/" folder, which is prefixed when the file
// is written.
struct CabinetFile {
    std::string name;
    kwxCabinetDesign cabinet;
    kwxMicrophoneDesign microphone;
};

// Values here are matched by position, so a change to the order of the design's fields must be
// carried through all six cabinets. The flag that opens the last group is true for the two open
// backs and false for the closed boxes.
const kwxCabinetDesign kClosed4x12{"Closed 4x12",
                                   {122.0, 1.4, {2500.0, 4300.0}, {7.0, -7.0}, 6200.0},
                                   {false, {135.0, 240.0}, 2.5, 1.7, 0.12}};
const kwxCabinetDesign kClosed2x12{"Closed 2x12",
                                   {124.0, 1.3, {3300.0, 2100.0}, {8.0, -6.0}, 6500.0},
                                   {false, {170.0, 310.0}, 2.0, 1.2, 0.1}};
// Open backs: no air spring, so a lower Q; the panels still ring.
const kwxCabinetDesign kOpen2x12{"Open 2x12",
                                 {130.0, 0.8, {2100.0, 3400.0}, {6.0, -9.0}, 6500.0},
                                 {true, {210.0, 380.0}, 4.0, 1.0, 0.95}};
const kwxCabinetDesign kOpen1x12{"Open 1x12",
                                 {130.0, 0.75, {2800.0, 5000.0}, {7.0, 2.0}, 6300.0},
                                 {true, {240.0, 420.0}, 4.0, 0.9, 0.95}};
// The two amplifiers' own cabinets: closed 4x12 boxes voiced a little apart.
const kwxCabinetDesign kEmberlin4x12{"Emberlin 4x12",
                                     {120.0, 1.45, {2300.0, 4000.0}, {7.5, -5.0}, 6000.0},
                                     {false, {125.0, 225.0}, 2.5, 1.8, 0.12}};
const kwxCabinetDesign kVarnok4x12{"Varnok 4x12",
                                   {118.0, 1.35, {2800.0, 4800.0}, {9.0, -6.0}, 6200.0},
                                   {false, {140.0, 250.0}, 2.0, 1.6, 0.12}};

// The flags also go by position: the second one alone separates off axis from on axis, and the far
// condenser clears the first and sets the third.
constexpr kwxMicrophoneDesign kDynamicNearOnAxis{true, false, false};
constexpr kwxMicrophoneDesign kDynamicNearOffAxis{true, true, false};
constexpr kwxMicrophoneDesign kCondenserFar{false, false, true};

} // namespace

void kwxWriteImpulse(kwxStagedFolder& data, kwxStagedFolder& plain, const std::string& relativeName,
                     const std::vector<const kwxSignal*>& channels)
{
    const std::vector<float> samples = interleave(channels);
    const int count = static_cast<int>(channels.size());
    writeWave(data.stage(relativeName).string(), (data.target() / relativeName).string(), samples, count,
              KWX_DATAGEN_ENCODING);
    // Swaps the suffix: "impulses/Default 4x12.ewav" becomes "impulses/Default 4x12.wav". A name
    // without that ending keeps its name in the plain folder.
    std::string twin = relativeName;
    if (twin.size() > 5 && twin.compare(twin.size() - 5, 5, ".ewav") == 0)
        twin.replace(twin.size() - 5, 5, ".wav");
    writeWave(plain.stage(twin).string(), (plain.target() / twin).string(), samples, count, 0);
}

void kwxWriteCabinetImpulses(kwxStagedFolder& data, kwxStagedFolder& plain)
{
    std::vector<CabinetFile> files = {
        {"Default 4x12.ewav", kClosed4x12, kDynamicNearOnAxis},
        {"Tolvek Collection/Emberlin 4x12/sx57 (b).ewav", kEmberlin4x12, kDynamicNearOnAxis},
        {"Tolvek Collection/Varnok 4x12/mdx441 (a).ewav", kVarnok4x12, kDynamicNearOffAxis},
    };
    const struct {
        const char* name;
        kwxMicrophoneDesign design;
    } microphones[] = {{"Dynamic near on axis", kDynamicNearOnAxis},
                       {"Dynamic near off axis", kDynamicNearOffAxis},
                       {"Condenser far", kCondenserFar}};
    // Four cabinets by three microphones add twelve files to the three above. The default file and
    // "Closed 4x12/Dynamic near on axis" share one design and microphone.
    for (const kwxCabinetDesign* cabinet : {&kClosed4x12, &kClosed2x12, &kOpen2x12, &kOpen1x12})
        for (const auto& microphone : microphones)
            files.push_back({"Kestrune Cabinets/" + cabinet->name + "/" + microphone.name + ".ewav", *cabinet,
                             microphone.design});
    for (const CabinetFile& file : files) {
        const kwxSignal impulse = kwxCabinetImpulse(file.cabinet, file.microphone);
        // A pointer to the loop's local signal is enough, because its samples are copied out
        // before the call returns.
        kwxWriteImpulse(data, plain, "impulses/" + file.name, {&impulse});
    }
}

void kwxWriteReverbImpulses(kwxStagedFolder& data, kwxStagedFolder& plain)
{
    // Two springs of different length, one per channel.
    const kwxSpringDesign shortSpring{25.0, 50, 0.7, 2.0, 5200.0};
    // 40 ms is 1764 samples, and 90 all-pass stages at 0.5 add 90 / 3 = 30, so this loop is 1794
    // samples long. For 60 dB in 2 s its gain comes to about 0.87 per trip.
    const kwxSpringDesign longSpring{40.0, 90, 0.5, 2.0, 5000.0};
    const kwxStereoImpulse springs = kwxSpringTankImpulse(shortSpring, longSpring, 2.6);
    kwxWriteImpulse(data, plain, "reverbs/Amps/Emberlin.ewav", {&springs.left, &springs.right});

    // The delays share no simple ratio, which keeps the lines' echoes from falling together. The
    // seed picks the input signs and output weights, so another seed gives another room.
    const kwxRoomDesign smallRoom{0.5, 5000.0, {11.3, 13.7, 17.1, 19.9, 23.3, 27.1, 29.7, 31.9},
                                  {1.1, 3.9, 6.3, 8.7, 11.9, 14.3}, 80.0, 12000.0, 0x5eed0001ull};
    const kwxStereoImpulse room = kwxRoomImpulse(smallRoom, 2.0);
    kwxWriteImpulse(data, plain, "reverbs/Rooms/Small room.ewav", {&room.left, &room.right});

    // A steel plate: dense echoes, long decay that keeps its treble.
    const kwxRoomDesign plate{2.2, 16000.0, {4.3, 5.9, 7.1, 8.9, 10.3, 12.1, 13.7, 15.1},
                              {0.6, 1.3, 2.1, 2.9, 3.7, 4.6}, 120.0, 14000.0, 0x5eed0002ull};
    const kwxStereoImpulse plateImpulse = kwxRoomImpulse(plate, 3.0);
    kwxWriteImpulse(data, plain, "reverbs/Plates/Plate.ewav", {&plateImpulse.left, &plateImpulse.right});
}
