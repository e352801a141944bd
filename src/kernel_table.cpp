// The table of this instruction set's kernels.
#include "nalt_kernels.h"

namespace nalt {
namespace NALT_TARGET {

extern const Kernels kKernels = {lasso_soft, lasso_group, seq_ratio, row_max, row_cumsum, row_cumprod};

}  // namespace NALT_TARGET
}  // namespace nalt
