// The bytes of one fuzz input, taken from the front as a target needs them.
// Past the end every read answers the erased value (0xFF bytes), so that a
// short input reads as a chip that holds nothing more.
#ifndef TESTS_FUZZ_FUZZINPUT_H
#define TESTS_FUZZ_FUZZINPUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}

    size_t Left() const { return m_size - m_pos; }
    bool Empty() const { return m_pos >= m_size; }

    uint8_t Byte(uint8_t past_end = 0xFF)
    {
        return m_pos < m_size ? m_data[m_pos++] : past_end;
    }
    uint16_t Be16()
    {
        uint16_t hi = Byte();
        return static_cast<uint16_t>(hi << 8 | Byte());
    }
    uint32_t Be32()
    {
        uint32_t hi = Be16();
        return hi << 16 | Be16();
    }
    // n bytes into dst; erased past the end.
    void Fill(uint8_t* dst, size_t n)
    {
        size_t take = n < Left() ? n : Left();
        if (take)
            memcpy(dst, m_data + m_pos, take);
        if (n > take)
            memset(dst + take, 0xFF, n - take);
        m_pos += take;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> v(n);
        Fill(v.data(), n);
        return v;
    }
    // Everything not taken yet.
    std::vector<uint8_t> Rest()
    {
        std::vector<uint8_t> v(m_data + m_pos, m_data + m_size);
        m_pos = m_size;
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
};

// A failed check: prints what was expected and aborts, so that libFuzzer
// keeps the input as a crash and the corpus replay fails.
[[noreturn]] void CheckFailed(const char* file, int line, const std::string& what);

}  // namespace fuzz

#define FUZZ_CHECK(cond, what)                                   \
    do {                                                         \
        if (!(cond))                                             \
            ::fuzz::CheckFailed(__FILE__, __LINE__, (what));     \
    } while (0)

#endif
