#pragma once

// The forms of the processor that the risk simulation's vector code is
// compiled for, and the one choice among them. Every form gives the same
// bits (each lane's operations are the scalar ones, in the same order, and
// no form is compiled for fused multiply-add); a wider form only takes more
// lanes or years at a time:
//  - baseline: the instructions of every x86-64 (SSE2: two doubles or four
//    singles to a register);
//  - avx2: AVX2 (four doubles or eight singles), taken where the processor
//    has it.
// The code of each form is a function object run through run_in_form, the
// only place that switches on the form; processor_form() is the only place
// that asks the processor. A build with ZOR_RISK_BASELINE_ONLY (the CMake
// option of that name) compiles no AVX2 form at all, so that the tests run
// the baseline forms on a processor that has AVX2.

#if defined(__x86_64__) && !defined(ZOR_RISK_BASELINE_ONLY)
#define ZOR_RISK_AVX2_FORMS 1
#else
#define ZOR_RISK_AVX2_FORMS 0
#endif

namespace zor::risk {

enum class VectorForm { baseline, avx2 };

// "baseline" or "avx2".
const char* form_name(VectorForm form);
// Whether this build has the form and the processor runs it.
bool form_available(VectorForm form);
// The widest form available, asked of the processor once.
VectorForm processor_form();
// Refuses (std::logic_error) a form that is not available, for the entry
// points that take a form from a caller (the tests, the benchmarks).
void require_form(VectorForm form);

// run.template operator()<F>() compiled for form F's instructions: the
// object's code (and everything it calls that can be inlined) is flattened
// into a function of that target. Run `run` in `form` (one that is
// available) with run_in_form.
template <class Run>
[[gnu::flatten]] void run_baseline_form(Run& run) {
  run.template operator()<VectorForm::baseline>();
}
#if ZOR_RISK_AVX2_FORMS
template <class Run>
[[gnu::target("avx2"), gnu::flatten]] void run_avx2_form(Run& run) {
  run.template operator()<VectorForm::avx2>();
}
#endif

template <class Run>
void run_in_form(VectorForm form, Run& run) {
#if ZOR_RISK_AVX2_FORMS
  if (form == VectorForm::avx2) {
    run_avx2_form(run);
    return;
  }
#else
  static_cast<void>(form);
#endif
  run_baseline_form(run);
}

}  // namespace zor::risk
