/* The voice codec library: 8 kHz, 16-bit linear PCM in frames of up to 481
 * samples, coded as G.711, G.726 or IMA ADPCM behind one frame format:
 *
 *   word 0   frame type, bits 8-9 = 01 (0x0100)
 *   word 1   payload length in 16-bit words
 *   word 2.. payload
 *
 * Words are little-endian. Each call works on a caller-owned state object of
 * HI_VOICE_STATE_SIZE bytes whose first u16 holds the codec id; nothing is
 * kept between calls elsewhere, so separate states may be used from separate
 * threads. A transcoder state is two states back to back (encoder first).
 *
 * Buffers: a PCM output must hold HI_VOICE_MAX_SAMPLES samples; a frame that
 * is decoded or transcoded must lie in HI_VOICE_MAX_FRAME_WORDS readable
 * (and, for transcoding, writable) words. Lengths read from a frame are
 * checked against those bounds before any word past the header is touched.
 */
#ifndef LUMBRA_CODEC_HI_VOICE_H
#define LUMBRA_CODEC_HI_VOICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HI_VOICE_API __attribute__((visibility("default")))

#define HI_VOICE_STATE_SIZE 2048
#define HI_VOICE_MAX_SAMPLES 481
#define HI_VOICE_MAX_FRAME_WORDS 242
#define HI_VOICE_FRAME_TYPE 0x0100

/* Codec ids (word 0 of a state). */
#define HI_VOICE_G711A 1 /* two samples per word, first in the low byte */
#define HI_VOICE_G711U 2
#define HI_VOICE_IMA 3     /* header: predictor, index; codes high nibble first */
#define HI_VOICE_G726_16 4 /* codes least significant bit first */
#define HI_VOICE_G726_24 5
#define HI_VOICE_G726_32 6
#define HI_VOICE_G726_40 7
#define HI_VOICE_IMA_SAMPLE 35  /* header predictor is the first sample; codes low nibble first */
#define HI_VOICE_G726_16_MSB 36 /* codes most significant bit first */
#define HI_VOICE_G726_24_MSB 37
#define HI_VOICE_G726_32_MSB 38
#define HI_VOICE_G726_40_MSB 39
#define HI_VOICE_G711A_HIGH 65 /* two samples per word, first in the high byte */
#define HI_VOICE_G711U_HIGH 66
#define HI_VOICE_IMA_RAW 67      /* codes only, high nibble first; state runs on */
#define HI_VOICE_G726_16_WORD 68 /* eight codes per word, first in the top bits */

/* Transcoder modes: decoder id -> encoder id. */
#define HI_VOICE_TRANS_G711A 97 /* 65 -> 1 */
#define HI_VOICE_TRANS_G711U 98 /* 66 -> 2 */
#define HI_VOICE_TRANS_IMA 99   /* 67 -> 3 */
#define HI_VOICE_TRANS_G726 100 /* 68 -> 4 */

/* Result codes. */
#define HI_VOICE_OK 0u
#define HI_VOICE_ERR_ENC_CODEC 0xA1220001u
#define HI_VOICE_ERR_ENC_SAMPLES 0xA1220002u
#define HI_VOICE_ERR_DEC_CODEC 0xA1220011u
#define HI_VOICE_ERR_DEC_LENGTH 0xA1220012u
#define HI_VOICE_ERR_DEC_FRAME_TYPE 0xA1220013u
#define HI_VOICE_ERR_NULL_STATE 0xA1220101u
#define HI_VOICE_ERR_NULL_INPUT 0xA1220102u
#define HI_VOICE_ERR_NULL_OUTPUT 0xA1220103u
#define HI_VOICE_ERR_TRANS_NULL_STATE 0xA1221001u
#define HI_VOICE_ERR_TRANS_MODE 0xA1221002u

/* Copies the version text and its terminating zero into buf: -1 when buf is
 * null, else 0. */
HI_VOICE_API int32_t HI_VOICE_GetVersion(char* buf);

/* Initialise a state for a codec. The id is stored even when it is not
 * supported; the result then says so. */
HI_VOICE_API uint32_t HI_VOICE_EncReset(void* state, uint16_t codec);
HI_VOICE_API uint32_t HI_VOICE_DecReset(void* state, uint16_t codec);

/* Codes 1..481 samples into one frame (header plus payload). */
HI_VOICE_API uint32_t HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint16_t* frame, int16_t samples);

/* Decodes one frame; *samples is 0 whenever a frame is rejected. The frame
 * is only read. */
HI_VOICE_API uint32_t HI_VOICE_DecodeFrame(void* state, const uint16_t* frame, int16_t* pcm, uint16_t* samples);

/* state: 2 * HI_VOICE_STATE_SIZE bytes. */
HI_VOICE_API uint32_t HI_VOICE_TransCodeReset(void* state, int16_t mode);
/* Converts one frame in place from the decoder's format to the encoder's. */
HI_VOICE_API uint32_t HI_VOICE_TransCodeFrame(void* state, uint16_t* frame);

#ifdef __cplusplus
}
#endif

#endif
