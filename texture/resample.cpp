/*
 * Scales images of four floats per pixel, either by averaging 2 x 2 blocks or by spreading each
 * source pixel over the destination with tent-shaped weights. For the second, TriangleWeights
 * lists which destination cells a source index feeds, once for columns and once for rows.
 * TriangleFilter then walks the source rows in order and adds the weighted pixels into rows lent
 * by RowAccumulator, which copies a row out when its weights add up to about 1. HalveImage applies
 * the box filter to an ImageBuffer and swaps in the new pixels only on success.
 */
#include "texture/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Used in two places that belong together: TriangleWeights drops shares this small, and
// RowAccumulator accepts a row whose sum falls this little short of 1.
constexpr float kNegligibleWeight = 0.00001f;

// Integer division rounds down, so 5 to 2 passes and 5 to 3 does not.
bool HalvesAxis(uint32_t source, uint32_t destination) {
  return destination == source / 2 || (source == 1 && destination == 1);
}

// Each destination pixel is the mean of a 2 x 2 block; a side of 1 reads its one pixel
// twice, and an odd side leaves its last column or row out.
TexStatus BoxFilter(const ResampleRequest& request) {
  if (!HalvesAxis(request.sourceWidth, request.destinationWidth) ||
      !HalvesAxis(request.sourceHeight, request.destinationHeight))
    return kTexInvalidCall;
  const std::size_t sourcePitch = std::size_t(request.sourceWidth) * 4;
  const uint32_t nextColumn = request.sourceWidth == 1 ? 0 : 4;
  const std::size_t nextRow = request.sourceHeight == 1 ? 0 : sourcePitch;
  for (uint32_t y = 0; y < request.destinationHeight; ++y) {
    const float* top = request.source + 2 * std::size_t(y) * sourcePitch;
    const float* bottom = top + nextRow;
    float* out = request.destination + std::size_t(y) * request.destinationWidth * 4;
    for (uint32_t x = 0; x < request.destinationWidth; ++x, out += 4) {
      // Two source pixels of four floats make a step of 8: x = 2 reads floats 16 to 19 and 20 to
      // 23, which are pixels 4 and 5.
      const std::size_t left = 8 * std::size_t(x), right = left + nextColumn;
      for (int c = 0; c < 4; ++c)
        out[c] = (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c]) * 0.25f;
    }
  }
  return kTexOk;
}

// Destination rows of the triangle filter being accumulated; a row is written out once
// it has received its whole weight, and its work row is used again.
class RowAccumulator {
 public:
  RowAccumulator(float* destination, uint32_t width, uint32_t height)
      : destination_(destination),
        rowFloats_(std::size_t(width) * 4),
        slot_(height, kNotStarted),
        received_(height, 0.0f) {}

  // The row to add into, or nullptr when no memory is left.
  float* Row(uint32_t row) {
    // A weight can still arrive after the row counted as complete; it is added directly to the
    // finished row in the destination.
    if (slot_[row] == kWritten) return destination_ + row * rowFloats_;
    if (slot_[row] == kNotStarted) {
      if (free_.empty()) {
        std::unique_ptr<float[]> work(new (std::nothrow) float[rowFloats_]);
        if (!work) return nullptr;
        free_.push_back(int(pool_.size()));
        pool_.push_back(std::move(work));
      }
      slot_[row] = free_.back();
      free_.pop_back();
      // A reused work row still holds the sums of the row written out before it.
      std::fill_n(pool_[slot_[row]].get(), rowFloats_, 0.0f);
    }
    return pool_[slot_[row]].get();
  }

  void Received(uint32_t row, float weight) {
    if (slot_[row] < 0) return;
    received_[row] += weight;
    if (received_[row] >= 1 - kNegligibleWeight) WriteOut(row);
  }

  // Rows that never received their whole weight go out as accumulated.
  void Finish() {
    for (uint32_t row = 0; row < slot_.size(); ++row)
      if (slot_[row] >= 0) WriteOut(row);
  }

 private:
  static constexpr int kNotStarted = -1;
  static constexpr int kWritten = -2;

  // Must be called only for a row that holds a work row. The slot goes back to the free list
  // before the mark overwrites its number.
  void WriteOut(uint32_t row) {
    std::memcpy(destination_ + row * rowFloats_, pool_[slot_[row]].get(), rowFloats_ * sizeof(float));
    free_.push_back(slot_[row]);
    slot_[row] = kWritten;
  }

  float* destination_;
  std::size_t rowFloats_;
  // Per destination row, the index of its work row in pool_, or one of the two negative states; a
  // value of 0 or more therefore means the row is being accumulated.
  std::vector<int> slot_;
  std::vector<float> received_;
  std::vector<std::unique_ptr<float[]>> pool_;
  // Indices into pool_ not in use. The pool grows only when this is empty, so it is as large as
  // the most rows ever in progress at once.
  std::vector<int> free_;
};

TexStatus TriangleFilter(const ResampleRequest& request) {
  if (request.sourceWidth == 0 || request.sourceHeight == 0 || request.destinationWidth == 0 ||
      request.destinationHeight == 0)
    return kTexInvalidCall;
  const auto columns = TriangleWeights(request.sourceWidth, request.destinationWidth);
  const auto rows = TriangleWeights(request.sourceHeight, request.destinationHeight);
  RowAccumulator accumulator(request.destination, request.destinationWidth, request.destinationHeight);
  for (uint32_t i = 0; i < request.sourceHeight; ++i) {
    const float* sourceRow = request.source + std::size_t(i) * request.sourceWidth * 4;
    for (const ResampleWeight& rowWeight : rows[i]) {
      float* out = accumulator.Row(rowWeight.index);
      if (!out) return kTexOutOfMemory;
      for (uint32_t j = 0; j < request.sourceWidth; ++j) {
        const float* pixel = sourceRow + 4 * std::size_t(j);
        for (const ResampleWeight& columnWeight : columns[j]) {
          // The filter is separable, so a pixel's share of a destination pixel is the product of
          // its column and row weights.
          const float weight = columnWeight.weight * rowWeight.weight;
          float* target = out + 4 * std::size_t(columnWeight.index);
          for (int c = 0; c < 4; ++c) target[c] += pixel[c] * weight;
        }
      }
      // Reported only after the whole source row is added, since this call may copy the row out
      // and give up the buffer that out points to.
      accumulator.Received(rowWeight.index, rowWeight.weight);
    }
  }
  accumulator.Finish();
  return kTexOk;
}

}  // namespace

// The shares that reach one destination index add up to about 1 over all source indices. For 4 to
// 2 the scale is 0.5, and source 0 gives 0.0625 to index 1, by wrapping at the edge, and 0.0625 *
// 3 + 0.25 = 0.4375 to index 0.
std::vector<std::vector<ResampleWeight>> TriangleWeights(uint32_t sourceSize, uint32_t destinationSize) {
  std::vector<std::vector<ResampleWeight>> table;
  if (sourceSize == 0 || destinationSize == 0) return table;
  table.resize(sourceSize);
  const float scale = float(destinationSize) / float(sourceSize);
  const int64_t size = destinationSize;
  for (uint32_t j = 0; j < sourceSize; ++j) {
    std::vector<ResampleWeight>& list = table[j];
    auto add = [&list](uint32_t index, float weight) {
      // The falling half often starts in the cell where the rising half ended; the two shares
      // become one entry.
      if (!list.empty() && list.back().index == index)
        list.back().weight += weight;
      else
        list.push_back({index, weight});
    };
    // Source pixel j is a tent over [j - 0.5, j + 1.5]: a rising and a falling half,
    // each one source unit long, spread over the destination cells they overlap.
    for (int half = 0; half < 2; ++half) {
      const float r = float(j) - 0.5f + float(half);
      const float t = scale * r;
      for (int64_t m = int64_t(std::floor(t)); float(m) < t + scale; ++m) {
        const float low = std::max(t, float(m)), high = std::min(float(m + 1), t + scale);
        // The centre of the overlap, taken back to source units and measured from the start of
        // this half, so it runs from 0 to 1. The tent is straight within a half, so its height
        // there times the overlap's length is the exact area.
        const float middle = (low + high) * (0.5f / scale) - r;
        const float weight = (half == 0 ? middle : 1 - middle) * (high - low);
        // The remainder of a negative number is negative in C++, hence the added size: m = -1 with
        // size 2 gives 1, the last cell.
        const int64_t wrapped = (m % size + size) % size;
        add(uint32_t(wrapped), weight);
      }
    }
    // Done after merging, so that small shares of the same cell count together.
    std::erase_if(list, [](const ResampleWeight& entry) { return entry.weight <= kNegligibleWeight; });
  }
  return table;
}

TexStatus ResampleImage(const ResampleRequest& request) {
  // Only the low byte selects the filter; higher bits are ignored.
  switch (request.filter & 0xFF) {
    case kResampleBox:
      return BoxFilter(request);
    case kResampleTriangle:
      return TriangleFilter(request);
    default:
      return kTexInvalidCall;
  }
}

void HalveImage(ImageBuffer& image, uint32_t width, uint32_t height) {
  std::unique_ptr<float[]> halved = NewFloatPixels(width, height);
  if (!halved) return;
  ResampleRequest request;
  request.filter = kResampleBox;
  // The request carries no pitch, so the image must be Float4 with packed rows.
  request.source = image.Floats();
  request.sourceWidth = image.width;
  request.sourceHeight = image.height;
  request.destination = halved.get();
  request.destinationWidth = width;
  request.destinationHeight = height;
  const TexStatus status = ResampleImage(request);
  if (status == kTexOutOfMemory) throw std::bad_alloc();
  if (status != kTexOk) return;
  // Adopting frees the pixels the filter read from, so it has to come after the filter has run.
  image.Adopt(std::move(halved));
  image.width = width;
  image.height = height;
  image.pitch = width * 16;
}
