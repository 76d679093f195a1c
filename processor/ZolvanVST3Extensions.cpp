#include "ZolvanVST3Extensions.h"

namespace zolvan
{
ZolvanVST3Extensions::ZolvanVST3Extensions (std::shared_ptr<std::atomic<float>> value)
    : gainReduction (std::move (value))
{
}
} // namespace zolvan
