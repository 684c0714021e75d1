#pragma once
// What a listener hears of a tone above half the sample rate: every tone is made at 44100
// samples a second, so a frequency f plays as its image folded into 0..22050 Hz.
namespace tessimar {

// The frequency heard, in Hz (0..22050), when a tone of `hz` is generated at 44100 Hz: hz itself
// up to 22050, then folded about every multiple of 22050 (25000 -> 19100, 40000 -> 4100). A
// negative frequency is heard as its magnitude.
long double HeardFrequency(long double hz);

}  // namespace tessimar
