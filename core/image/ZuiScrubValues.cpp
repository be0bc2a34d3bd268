// The square of picked colour samples.
#include "ZuiScrubValues.h"

#include <cstring>

// An even n is raised before the clamp: 2 becomes 3, 4 becomes 5 and then 3, and 0 ends at 1, so
// only 1 or 3 is set.
int ZuiScrubValues::setDimension(int n) {
    if (n % 2 == 0) n++;
    n = n < 1 ? 1 : n > 3 ? 3 : n;
    if (n != m_dim) {
        const size_t bytes = size_t(n * n) * 4 * sizeof(float);
        m_samples.allocate(bytes);
        memset(m_samples.getData(), 0, bytes);
        m_dim = n;
    }
    return m_dim;
}

float* ZuiScrubValues::sample(int i) const {
    if (i < 0 || i >= m_dim * m_dim) return nullptr;
    return static_cast<float*>(m_samples.getData()) + 4 * i;
}
