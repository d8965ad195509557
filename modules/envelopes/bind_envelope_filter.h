#pragma once
// Binds the envelope, follower, smoother, filter and effect kinds to the built-in catalogue.

namespace korvane {

// Every kind of the family; returns how many class bindings were made.
int bindEnvelopeFilterKinds();

// The family's groups, each in its own source.
int bindEnvelopeKinds();           // ADSR, AHDSR, exponential, attack-release
int bindFollowerSmootherKinds();   // follower and smoothers
int bindGraphicalEnvelopeKinds();  // drawn breakpoint envelopes
int bindBiquadFilterKinds();       // biquad and the first-order filters
int bindDelayFilterKinds();        // allpass, comb, crossover
int bindResonantLowPassKinds();    // Moog VCF and ladder
int bindFIRKinds();                // FIR
int bindEffectKinds();             // reducers, dither, convolver, buffer granulator
int bindSamplerKinds();            // Vandrio Sampler

}  // namespace korvane
