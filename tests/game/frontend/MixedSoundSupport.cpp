/*
 * Captures the sound manager's offline mix and measures it. The constructor hooks a capture tap
 * into the no-sound output before it creates the manager, so every block the output mixes is
 * appended as interleaved stereo to m_Samples. Mix then drives the manager and the mixer's block
 * loop until enough frames exist. The peak, RMS and full-scale counts read that buffer from a
 * frame mark on. The destructor releases the manager before it unhooks the tap.
 */
#include "tests/game/frontend/MixedSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "framework/core/data/GameSettings.h"
#include "framework/core/files/ResourceManager.h"
#include "framework/core/files/ResourceObject.h"
#include "framework/sound/Sound.h"
#include "framework/sound/SoundManager.h"
#include "sound/include/osnd.h"
#include "sound/src/core/osnd_records.h"
#include "sound/src/output/output_nosound.h"
#include "sound/src/stream/osnd_stream.h"

namespace frontendtest {

namespace {

bool FullScale(std::int16_t sample)
{
    // An int16 cannot exceed 32767, so this counts samples pinned at either extreme.
    return sample >= 32767 || sample <= -32768;
}

}  // namespace

void MixedSound::Tap(const std::int16_t* frames, int count, void* user)
{
    auto* samples = static_cast<std::vector<std::int16_t>*>(user);
    // `count` is in stereo frames, so the block holds twice as many samples.
    samples->insert(samples->end(), frames, frames + 2 * count);
}

MixedSound::MixedSound() : MixedSound(Qmv2::GameSettings().GetSoundVolume(), Qmv2::GameSettings().GetMusicVolume()) {}

MixedSound::MixedSound(float soundVolume, float musicVolume)
{
    OsndOutputNoSound_SetCaptureTap(&MixedSound::Tap, &m_Samples);
    Qmv2::SoundManager::EngineSetup setup;
    setup.output = OSND_OUTPUT_NOSOUND_NONREALTIME;
    setup.mixRate = kRate;
    Qmv2::SoundManager::Create(setup);
    m_Up = Qmv2::SoundManager::IsSoundUp();
    Qmv2::SoundManager::GetInstance()->SetSoundVolume(soundVolume);
    Qmv2::SoundManager::GetInstance()->SetMusicVolume(musicVolume);
    // Drops whatever the tap caught while the engine came up, so frame 0 is the first block Mix
    // asks for.
    m_Samples.clear();
}

MixedSound::~MixedSound()
{
    Qmv2::SoundManager::ReleaseInstance();
    OsndOutputNoSound_SetCaptureTap(nullptr, nullptr);
}

void MixedSound::Mix(std::int32_t ms)
{
    // Kept fractional so rounding never drifts: 16 ms asks for 705.6 frames, and three calls ask
    // for 2116.8.
    m_Due += kRate * ms / 1000.0;
    // The manager's part of a frame (music fades and streams), then the mix.
    Qmv2::SoundManager::GetInstance()->Execute(ms);
    // Whole blocks run until the target is met, so the mix may run ahead by up to one block. If
    // the engine is not up, nothing is mixed.
    while (m_Up && static_cast<double>(Frames()) < m_Due) {
        // What the game's mixer thread does for one block: the streams'
        // pass, then the mix.
        OsndStream_UpdatePass(gOsnd.nonRealtimeStepMs > 0 ? gOsnd.nonRealtimeStepMs : gOsnd.blockLengthMsF);
        gOsnd.output->update();
    }
}

std::int32_t MixedSound::MostFullScaleIn100Ms(std::size_t from) const
{
    // 4410 frames. The loop below keeps a sliding sum that adds each frame's count (0 to 2) and
    // drops the count from 4410 frames back.
    const std::size_t window = static_cast<std::size_t>(kRate / 10);
    std::vector<std::int32_t> perFrame;
    for (std::size_t frame = from; frame < Frames(); ++frame) {
        perFrame.push_back((FullScale(m_Samples[2 * frame]) ? 1 : 0) + (FullScale(m_Samples[2 * frame + 1]) ? 1 : 0));
    }
    std::int32_t inWindow = 0;
    std::int32_t most = 0;
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        inWindow += perFrame[i];
        if (i >= window) {
            inWindow -= perFrame[i - window];
        }
        most = std::max(most, inWindow);
    }
    return most;
}

double MixedSound::PeakDbfs(std::size_t from) const
{
    int peak = 0;
    for (std::size_t i = 2 * from; i < m_Samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(m_Samples[i])));
    }
    // -200 stands for silence, where log10 has no value. A peak of 16384 gives about -6.0.
    return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
}

double MixedSound::RmsDbfs(std::size_t from, std::size_t to) const
{
    double sum = 0.0;
    std::size_t count = 0;
    // A `to` at or past the mixed frames, such as the default, reads to the end.
    const std::size_t end = to < Frames() ? 2 * to : m_Samples.size();
    for (std::size_t i = 2 * from; i < end; ++i, ++count) {
        sum += static_cast<double>(m_Samples[i]) * m_Samples[i];
    }
    // Mean square over both channels' samples. If `from` lies past the end, count stays 0.
    return count == 0 || sum == 0.0 ? -200.0 : 10.0 * std::log10(sum / count / (32768.0 * 32768.0));
}

std::int32_t MixedSound::CopiesPlaying(const std::string& name)
{
    Qmv2::ResourceManager* resources = Qmv2::ResourceManager::GetInstance();
    Qmv2::ResourceObject* resource = resources != nullptr ? resources->GetResource(name, "default") : nullptr;
    Qmv2::BaseObject* content = resource != nullptr ? resource->GetContent() : nullptr;
    // Returns 0 when there is no manager or resource, or when the content is not a Sound.
    if (content == nullptr || !content->IsOfType(&Qmv2::Sound::s_Type)) {
        return 0;
    }
    OSND_SAMPLE* sample = static_cast<Qmv2::Sound*>(content)->GetSample();
    std::int32_t copies = 0;
    for (int channel = 0; sample != nullptr && channel < OSND_GetMaxChannels(); ++channel) {
        copies += OSND_IsPlaying(channel) && OSND_GetCurrentSample(channel) == sample ? 1 : 0;
    }
    return copies;
}

void MixedSound::ExpectUnclipped(std::size_t from, const std::string& what) const
{
    const std::int32_t clipped = MostFullScaleIn100Ms(from);
    std::printf("%s: peak %.1f dBFS, RMS %.1f dBFS, at most %d samples at full scale in 100 ms\n", what.c_str(),
                PeakDbfs(from), RmsDbfs(from), clipped);
    // Guards against a pass on an empty mix, where `clipped` would be 0.
    EXPECT_GT(Frames(), from) << what << ": nothing was mixed";
    EXPECT_LT(clipped, kMostFullScalePer100Ms) << what << " clips: " << clipped
                                               << " samples at full scale within 100 ms";
}

}  // namespace frontendtest
