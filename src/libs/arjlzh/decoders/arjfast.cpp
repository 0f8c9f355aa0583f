// ARJ method 4 (the fast mode): per item a length code, a unary prefix of
// at most 7 one bits and as many plain bits as ones were read (2^n - 1 +
// the bits); 0 is a literal of 8 plain bits, any other value a match of
// value + 2 bytes whose distance is read the same way from 9 bits up to
// 13 (512 + 1024 + ... for each one bit, plus the final bits).
#include "libs/arjlzh/decoders/lzframe.h"

namespace {

class ArjFast final : public LzDecoder {
  public:
    explicit ArjFast(uint64_t outSize) : LzDecoder(outSize, 26624, 0) {}

  protected:
    bool Step() override {
        const uint32_t len = Prefixed(0, 7);
        if (len == 0) {
            Literal(uint8_t(Bits(8)));
            return true;
        }
        Match(Prefixed(9, 13), len + 2);
        return true;
    }

  private:
    // A unary prefix growing the width from `from` to at most `to` bits.
    uint32_t Prefixed(int from, int to) {
        uint32_t plus = 0, power = 1u << from;
        int width = from;
        while (width < to && Bits(1) != 0) {
            plus += power;
            power <<= 1;
            ++width;
        }
        return plus + (width != 0 ? Bits(width) : 0);
    }
};

} // namespace

std::unique_ptr<LzDecoder> MakeArjFastDecoder(uint64_t outSize) {
    return std::make_unique<ArjFast>(outSize);
}
