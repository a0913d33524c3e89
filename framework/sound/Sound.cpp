/*
 * Wraps one engine sample together with its own volume, pan and pitch factors. Load frees any
 * previous sample and records the engine session it was made in. Play and FreeSample touch the
 * sample only while that same session runs, so a sample from an engine that was closed and
 * restarted is never used. Play multiplies the stored factors by the call's, takes a direct path
 * at neutral settings and otherwise starts the channel paused to set it up.
 */
#include "framework/sound/Sound.h"

#include <algorithm>
#include <cmath>

#include "framework/core/files/FileLoader.h"
#include "framework/core/properties/MemoryBuffer.h"
#include "framework/sound/SoundManager.h"

namespace Qmv2 {

// Inclusive tolerance: 1.0005 equals 1.0, while 1.002 does not.
bool FloatEquals(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

Sound::Sound(float volume, float pan, float pitch) : m_Volume(volume), m_Pan(pan), m_Pitch(pitch) {}

Sound::~Sound()
{
    FreeSample();
}

// The pointer is cleared even when the sample is not freed, so a sample from a past session is
// never touched again.
void Sound::FreeSample()
{
    // A closed engine has already freed every sample it made.
    if (m_Sample != nullptr && SoundManager::IsSoundUp() && m_Session == SoundManager::GetEngineSession()) {
        OSND_Sample_Free(m_Sample);
    }
    m_Sample = nullptr;
}

std::int32_t Sound::Play(float volume, float pan, float pitch, bool looped)
{
    if (!SoundManager::IsSoundUp() || m_Sample == nullptr || m_Session != SoundManager::GetEngineSession()) {
        return -1;
    }
    // Example: factor 0.8 times volume 1.5 gives 1.2, clamped to 1. Pan is multiplied too, so the
    // default pan factor 1 keeps the call's pan as it is.
    const float v = std::clamp(m_Volume * volume, 0.0f, 1.0f);
    const float p = std::clamp(m_Pan * pan, -1.0f, 1.0f);
    const float f = m_Pitch * pitch;
    OSND_Sample_SetMode(m_Sample, looped ? OSND_MODE_LOOP_NORMAL : OSND_MODE_LOOP_OFF);
    // Neutral settings skip reading the defaults and the paused start.
    if (FloatEquals(v, 1.0f) && FloatEquals(p, 0.0f) && FloatEquals(f, 1.0f)) {
        return OSND_PlaySound(OSND_FREE, m_Sample);
    }
    std::int32_t defaultFrequency = 0;
    OSND_Sample_GetDefaults(m_Sample, &defaultFrequency, nullptr, nullptr, nullptr);
    // Computed wide and bounded before the conversion, so that no pitch (huge,
    // negative or not a number) can overflow it.
    const double wanted = static_cast<double>(defaultFrequency) * static_cast<double>(f);
    // Example: a default of 44100 with pitch 2 gives 88200 and is used as it is. Pitch 20 gives
    // 882000 and stays at kMaxFrequency, while a pitch that is negative or NaN fails the test
    // below and gets kMinFrequency.
    std::int32_t frequency = kMaxFrequency;
    if (!(wanted > kMinFrequency)) {
        frequency = kMinFrequency;
    } else if (wanted <= kMaxFrequency) {
        frequency = std::max(kMinFrequency, static_cast<std::int32_t>(wanted));
    }
    // Started paused, so that volume, pan and frequency are in place before the
    // first mixed sample.
    const std::int32_t channel = OSND_PlaySoundEx(OSND_FREE, m_Sample, nullptr, true);
    if (channel < 0) {
        return channel;
    }
    // v lies in 0..1, giving 0..255. Pan maps -1 to 1, 0 to 128 and 1 to 255.
    OSND_SetVolume(channel, static_cast<std::int32_t>(v * 255.0f) & 255);
    OSND_SetPan(channel, static_cast<std::int32_t>(p * 127.0f + 128.0f) & 255);
    OSND_SetFrequency(channel, frequency);
    OSND_SetPaused(channel, false);
    return channel;
}

std::int32_t Sound::GetLengthMs() const
{
    if (!SoundManager::IsSoundUp() || m_Sample == nullptr) {
        return 0;
    }
    // Widened to 64 bits before the multiplication by 1000, so long samples cannot overflow.
    // Example: a length of 44100 at an output rate of 44100 gives 1000 ms.
    const auto length = static_cast<std::uint64_t>(static_cast<std::uint32_t>(OSND_Sample_GetLength(m_Sample)));
    const auto rate = static_cast<std::uint32_t>(OSND_GetOutputRate());
    return rate == 0 ? 0 : static_cast<std::int32_t>(length * 1000u / rate);
}

std::int32_t Sound::Load(const std::string& fileName, std::uint32_t loadFlags)
{
    if (!SoundManager::IsSoundUp()) {
        return 0;
    }
    FreeSample();
    // The LOAD_DEFAULT bit swaps in the default flags; when those are 0, the engine opens the file
    // by name below.
    if ((loadFlags & LOAD_DEFAULT) != 0) {
        loadFlags = s_DefaultLoadFlags;
    }
    if (loadFlags != 0) {
        MemoryBuffer_t<unsigned char> buffer;
        if (LoadFile(fileName, buffer, LOAD_DEFAULT) && buffer.GetSize() > 0) {
            m_Sample = OSND_Sample_Load(OSND_FREE, reinterpret_cast<const char*>(buffer.GetData()), kMemoryMode, 0,
                                        static_cast<std::int32_t>(buffer.GetSize()));
        }
    } else {
        m_Sample = OSND_Sample_Load(OSND_FREE, fileName.c_str(), kFileMode, 0, 0);
    }
    // The session is recorded even when loading failed.
    m_Session = SoundManager::GetEngineSession();
    return m_Sample != nullptr ? 0 : -1;
}

}  // namespace Qmv2
