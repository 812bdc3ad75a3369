// Values handed to a drawing call, as doubles (timestamps as days since epoch).

#include "tessera/figure/axes.hpp"

namespace tessera::figure {

Values::Values(std::span<const double> v) : data_(v.begin(), v.end()) {}
Values::Values(std::span<const float> v) : data_(v.begin(), v.end()) {}
Values::Values(std::span<const Timestamp> v) : dates_(true) {
  data_.reserve(v.size());
  for (Timestamp t : v) data_.push_back(date2num(t));
}

}  // namespace tessera::figure
