/*
 * Decides which instruction form may run, by the build's ZOR_RISK_AVX2_FORMS switch first and only
 * then by the processor.
 */
#include "risklanes/vector_form.h"

#include <stdexcept>
#include <string>

namespace zor::risk {

const char* form_name(VectorForm form) { return form == VectorForm::avx2 ? "avx2" : "baseline"; }

bool form_available(VectorForm form) {
  switch (form) {
    case VectorForm::baseline:
      return true;
    case VectorForm::avx2:
#if ZOR_RISK_AVX2_FORMS
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

VectorForm processor_form() {
  // The static is initialized once, on the first call and safely across threads; later calls only
  // read it.
  static const VectorForm chosen = form_available(VectorForm::avx2) ? VectorForm::avx2 : VectorForm::baseline;
  return chosen;
}

void require_form(VectorForm form) {
  if (!form_available(form)) {
    throw std::logic_error(std::string("this processor or build has no ") + form_name(form) + " form");
  }
}

}  // namespace zor::risk
