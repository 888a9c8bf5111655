/*
 * Sorts 16-bit ids in place by a caller-supplied ordering: insertion sort when there are 20 or
 * fewer ids, and std::sort for more.
 */
#pragma once

#include <algorithm>

namespace sorvane::dom {

template <class Less>
void sort_ids(std::vector<uint16_t>& ids, Less less) {
  if (ids.size() <= 20) {
    for (size_t i = 1; i < ids.size(); ++i) {
      uint16_t item = ids[i];
      size_t j = i;
      while (j > 0 && less(item, ids[j - 1])) {
        ids[j] = ids[j - 1];
        --j;
      }
      ids[j] = item;
    }
  } else {
    std::sort(ids.begin(), ids.end(), less);
  }
}

}  // namespace sorvane::dom
