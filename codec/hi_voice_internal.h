// Internals of the voice codec library: where a codec keeps its running
// state inside the caller's state object, and the per-family frame coders
// that hi_voice.cpp dispatches to.
//
// The caller's memory need not be aligned, so codec states are copied in and
// out with memcpy and brought into range on the way in: a state the caller
// never reset, or overwrote, cannot make a coder index outside its tables.
#pragma once

#include "codec/g726.h"
#include "codec/hi_voice.h"
#include "codec/ima_adpcm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec::voice {

// Word 0 is the codec id; the codec's own state starts here.
inline constexpr size_t kBodyOffset = 8;

// Room for a frame under construction: every code of 481 samples, including
// those the payload length then leaves out.
inline constexpr size_t kWorkWords = 256;

inline uint16_t codec_id(const void* state)
{
    uint16_t id;
    std::memcpy(&id, state, sizeof id);
    return id;
}

inline void set_codec_id(void* state, uint16_t id) { std::memcpy(state, &id, sizeof id); }

template <class T>
T load_body(const void* state)
{
    static_assert(kBodyOffset + sizeof(T) <= HI_VOICE_STATE_SIZE);
    T body;
    std::memcpy(&body, static_cast<const uint8_t*>(state) + kBodyOffset, sizeof body);
    return body;
}

template <class T>
void store_body(void* state, const T& body)
{
    std::memcpy(static_cast<uint8_t*>(state) + kBodyOffset, &body, sizeof body);
}

inline ImaChannel load_ima(const void* state)
{
    const ImaChannel raw = load_body<ImaChannel>(state);
    return ima_channel(raw.predictor, raw.index);
}

inline G726State load_g726(const void* state, int bits)
{
    G726State st = load_body<G726State>(state);
    st.bits = static_cast<uint8_t>(bits);
    g726_sanitize(&st);
    return st;
}

// Bytes of a little-endian word array.
inline uint8_t payload_byte(const uint16_t* words, size_t i)
{
    return static_cast<uint8_t>(words[i / 2] >> ((i & 1) * 8));
}

inline void set_payload_byte(uint16_t* words, size_t i, uint8_t v)
{
    const unsigned shift = (i & 1) * 8;
    words[i / 2] = static_cast<uint16_t>((words[i / 2] & ~(0xFFu << shift)) | (static_cast<unsigned>(v) << shift));
}

bool is_g711(uint16_t id);
bool is_g726(uint16_t id);
bool is_ima(uint16_t id);

// Resets the codec's body in the state (id already stored).
void reset_body(void* state, uint16_t id);
void reset_g726(void* state, uint16_t id);

// Encoders write the payload into work (kWorkWords words) and return its
// length in words. samples is 1..481.
size_t encode_g711(uint16_t id, const int16_t* pcm, int samples, uint16_t* work);
size_t encode_g726(void* state, uint16_t id, const int16_t* pcm, int samples, uint16_t* work);
size_t encode_ima(void* state, uint16_t id, const int16_t* pcm, int samples, uint16_t* work);

// Decoders get the payload and its length (non-zero, not yet checked against
// the codec) and return a result code; *samples is set on success only.
uint32_t decode_g711(uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples);
uint32_t decode_g726(void* state, uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples);
uint32_t decode_ima(void* state, uint16_t id, const uint16_t* payload, size_t words, int16_t* pcm, uint16_t* samples);

// Sample counts the frame decoders accept.
inline bool frame_count_allowed(size_t samples) { return samples < 482 && samples % 80 == 0; }

}  // namespace codec::voice
