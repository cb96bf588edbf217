// The "Bbt0" flash bad-block table: page forms, codes and the read protocol
// (layout in Bbt0Table.h).
#include "Bbt0Table.h"

#include <stdio.h>
#include <string.h>

#include "Hamming.h"
#include "ReedSolomon.h"
#include "SocketPages.h"

const uint8_t Bbt0Table::kMainSig[4] = {0x42, 0x62, 0x74, 0x30};
const uint8_t Bbt0Table::kMirrorSig[4] = {0x31, 0x74, 0x62, 0x42};

namespace {

const uint32_t kSigAt = 512;      // form A: signature of sector 0
const uint32_t kCodeAt = 519;     // form A: code field of sector 0

void PutSignature(uint8_t* at, bool mirror)
{
    memcpy(at, mirror ? Bbt0Table::kMirrorSig : Bbt0Table::kMainSig, 4);
    at[4] = Bbt0Table::kVersion;
    at[5] = 0xFF;
}

bool IsMainSignature(const uint8_t* at)
{
    return memcmp(at, Bbt0Table::kMainSig, 4) == 0 && at[4] == Bbt0Table::kVersion && at[5] == 0xFF;
}

// Form B's code over the page as it goes to the part, as bytes s + 6 to
// s + 10 hold it: the Hamming code of the first 512 bytes (3 bytes, low byte
// first), then the code of the 3 bytes at s (2 bytes, low byte first).
void FormBCode(const uint8_t* page, uint32_t s, uint8_t* out)
{
    const uint32_t e = make_ecc_512byte(page);
    out[0] = static_cast<uint8_t>(e);
    out[1] = static_cast<uint8_t>(e >> 8);
    out[2] = static_cast<uint8_t>(e >> 16);
    const uint16_t e3 = make_ecc_3byte(page + s);
    out[3] = static_cast<uint8_t>(e3);
    out[4] = static_cast<uint8_t>(e3 >> 8);
}

}   // namespace

void Bbt0Table::SectorCode(CODE_E code, const uint8_t* page, uint32_t offset, uint8_t* out)
{
    if (code == CODE_RS_IMX) {
        ComputeNFC_ECC_IMX35(page, out, offset);
        return;
    }
    memset(out, 0xFF, CODE_BYTES);
    ComputeECC_V1(page + offset, out);
}

void Bbt0Table::SignatureRow(CODE_E code, bool mirror, uint8_t* row16)
{
    static const uint8_t kMainRs[CODE_BYTES] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    static const uint8_t kMirrorRs[CODE_BYTES] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    PutSignature(row16, mirror);
    row16[6] = 0xFF;
    if (code == CODE_RS_IMX)
        memcpy(row16 + 7, mirror ? kMirrorRs : kMainRs, CODE_BYTES);
    else
        memset(row16 + 7, 0xFF, CODE_BYTES);   // ComputeECC_V1 of an erased sector
}

bool Bbt0Table::SelfTest(CODE_E code, bool mirror, uint32_t* index, uint8_t* expected, uint8_t* computed)
{
    uint8_t sector[SECTOR_BYTES];
    memset(sector, 0xFF, sizeof(sector));
    SignatureRow(code, mirror, sector + kSigAt);
    uint8_t got[CODE_BYTES];
    SectorCode(code, sector, 0, got);
    for (uint32_t j = 0; j < CODE_BYTES; j++) {
        if (got[j] != sector[kCodeAt + j]) {
            *index = j;
            *expected = sector[kCodeAt + j];
            *computed = got[j];
            return false;
        }
    }
    return true;
}

void Bbt0Table::WriteFormA(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count, bool mirror,
                           uint32_t word_size, CODE_E code, bool second, bool keep_row)
{
    if (page_bytes < FORM_A_PAGE_BYTES)
        return;
    memset(page, 0xFF, page_bytes);
    if (keep_row)
        SignatureRow(code, mirror, page + kSigAt);
    else
        PutSignature(page + kSigAt, mirror);
    for (uint32_t i = 0; i < count; i++) {
        if (bad[i] < FORM_A_MAX_BLOCKS)
            ClearPair(page[FormAByte(bad[i])], bad[i]);
    }
    if (word_size == 2)
        SwapBytePairs(page, page_bytes);
    uint8_t ecc[CODE_BYTES];
    SectorCode(code, page, 0, ecc);
    memcpy(page + kCodeAt, ecc, CODE_BYTES);
    if (second) {
        SectorCode(code, page, SECTOR_BYTES, ecc);
        memcpy(page + SECTOR_BYTES + kCodeAt, ecc, CODE_BYTES);
    }
}

void Bbt0Table::WriteLinear(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count,
                            uint32_t word_size, uint32_t dev_blocks)
{
    if (page_bytes < FORM_A_PAGE_BYTES)
        return;
    memset(page, 0xFF, page_bytes);
    PutSignature(page + kSigAt, false);
    if (word_size == 2)
        SwapBytePairs(page + kSigAt, 6);
    for (uint32_t i = 0; i < count; i++) {
        if (bad[i] < FORM_A_MAX_BLOCKS)
            ClearPair(page[FormAByte(bad[i])], bad[i]);
    }
    uint8_t ecc[CODE_BYTES];
    SectorCode(CODE_RS_IMX, page, 0, ecc);
    memcpy(page + kCodeAt, ecc, CODE_BYTES);
    if (dev_blocks > 2048) {
        SectorCode(CODE_RS_IMX, page, SECTOR_BYTES, ecc);
        memcpy(page + SECTOR_BYTES + kCodeAt, ecc, CODE_BYTES);
    }
}

void Bbt0Table::WriteFormB(uint8_t* page, uint32_t page_bytes, uint32_t table_bytes, const uint32_t* bad,
                           uint32_t count, uint32_t word_size)
{
    uint32_t s = table_bytes;
    if (page_bytes < s + 11 || page_bytes < 512)
        return;
    memset(page, 0xFF, s);
    PutSignature(page + s, false);
    for (uint32_t i = 0; i < count; i++) {
        if (bad[i] / 4 < s)
            ClearPair(page[bad[i] / 4], bad[i]);
    }
    if (word_size == 2)
        SwapBytePairs(page, page_bytes);
    FormBCode(page, s, page + s + 6);
}

Bbt0Table::CHECK_E Bbt0Table::CheckFormA(uint8_t* page, uint32_t word_size, CODE_E code)
{
    uint8_t ecc[CODE_BYTES];
    for (uint32_t offset = 0; offset <= SECTOR_BYTES; offset += SECTOR_BYTES) {
        SectorCode(code, page, offset, ecc);
        if (memcmp(ecc, page + offset + kCodeAt, CODE_BYTES) != 0)
            return CHECK_BAD_CODE;
    }
    if (word_size == 2)
        SwapBytePairs(page, FORM_A_PAGE_BYTES);
    return IsMainSignature(page + kSigAt) ? CHECK_OK : CHECK_NO_SIGNATURE;
}

Bbt0Table::CHECK_E Bbt0Table::CheckFormB(uint8_t* page, uint32_t page_bytes, uint32_t table_bytes,
                                         uint32_t word_size)
{
    uint32_t s = table_bytes;
    if (page_bytes < s + 11 || page_bytes < 512)
        return CHECK_NO_SIGNATURE;
    uint8_t code[5];
    FormBCode(page, s, code);
    if (memcmp(code, page + s + 6, sizeof code) != 0)
        return CHECK_BAD_CODE;
    if (word_size == 2)
        SwapBytePairs(page, page_bytes);
    return IsMainSignature(page + s) ? CHECK_OK : CHECK_NO_SIGNATURE;
}

// ---- The read protocol ----------------------------------------------------

Bbt0Table::Bbt0Table(BadBlockMgr& owner)
    : m_owner(owner), m_api(0), m_page(), m_info(0), m_page_words(0), m_word_size(1), m_page_bytes(0), m_dev_blocks(0),
      m_found_index(-1), m_found_block(), m_found_mask(0)
{
}

bool Bbt0Table::Take(FlashProgAPI* api, uint32_t page_words, uint32_t word_size, uint32_t dev_blocks)
{
    m_api = api;
    if (m_info == 0) {
        m_page_words = page_words;
        m_word_size = word_size;
        m_page_bytes = page_words * word_size;
        m_dev_blocks = dev_blocks;
    }
    for (uint32_t s = 0; s < 4; s++) {
        if (m_page[s] == 0)
            m_page[s] = static_cast<uint8_t*>(api->MemAlloc(m_page_bytes));
        if (m_page[s] == 0)
            return false;
    }
    if (m_info == 0)
        m_info = static_cast<uint8_t*>(api->MemAlloc(m_dev_blocks ? m_dev_blocks : 1));
    if (m_info == 0)
        return false;
    memset(m_info, 0, m_dev_blocks);
    return true;
}

void Bbt0Table::Release(FlashProgAPI* api)
{
    for (uint32_t s = 0; s < 4; s++) {
        if (m_page[s])
            api->MemFree(m_page[s]);
        m_page[s] = 0;
    }
    if (m_info)
        api->MemFree(m_info);
    m_info = 0;
}

void Bbt0Table::Begin()
{
    m_found_index = -1;
    m_found_mask = 0;
    for (uint32_t s = 0; s < 4; s++)
        m_found_block[s] = 0;
    if (m_info)
        memset(m_info, 0, m_dev_blocks);
}

uint8_t Bbt0Table::Analyze(uint32_t index, uint16_t** data, uint16_t active, FORM_E form, CODE_E code,
                           uint32_t table_bytes)
{
    uint8_t own_bad = 0;
    if (index >= TABLE_PAGES || m_info == 0 || m_dev_blocks < TABLE_PAGES || data == 0)
        return 0;
    // A page too small for the form holds no table of it.
    if ((form == FORM_A && m_page_bytes < FORM_A_PAGE_BYTES) ||
        (form == FORM_B && (m_page_bytes < table_bytes + 11 || m_page_bytes < 512)))
        return 0;
    uint32_t block = m_dev_blocks - TABLE_PAGES + index;
    for (uint32_t s = 0; s < 4; s++) {
        if ((active & (1u << s)) == 0 || data[s] == 0 || m_page[s] == 0)
            continue;
        uint8_t* page = m_page[s];
        m_owner.BBTable_Flexmemcpy(page, reinterpret_cast<uint8_t*>(data[s]), m_page_words,
                                   static_cast<uint8_t>(m_word_size * 8));
        CHECK_E c = form == FORM_A ? CheckFormA(page, m_word_size, code)
                                   : CheckFormB(page, m_page_bytes, table_bytes, m_word_size);
        if (c == CHECK_BAD_CODE) {
            // Only a page that carries the signature is a table with a bad
            // code; an erased or foreign page is simply no table.
            if (form == FORM_A && m_word_size == 2) {
                SwapBytePairs(page, FORM_A_PAGE_BYTES);
            } else if (form == FORM_B && m_word_size == 2) {
                SwapBytePairs(page, m_page_bytes);
            }
            if (IsMainSignature(page + (form == FORM_A ? kSigAt : table_bytes))) {
                char line[80];
                snprintf(line, sizeof(line), "BB-TABLE ECC mismatch in device: %d  block: %d, table not used",
                         static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)), static_cast<int>(block));
                if (m_api)
                    m_api->EvtLogPost(line);
            }
            continue;
        }
        if (c != CHECK_OK)
            continue;
        uint32_t bytes = form == FORM_A ? (m_dev_blocks + 3) / 4 : table_bytes;
        if (form == FORM_A && bytes > FORM_A_MAX_BLOCKS / 4)
            bytes = FORM_A_MAX_BLOCKS / 4;
        for (uint32_t k = 0; k < bytes && 4 * k < m_dev_blocks; k++) {
            uint8_t v = page[form == FORM_A && k >= 512 ? k + 16 : k];
            if (v == 0xFF)
                continue;
            for (uint32_t p = 0; p < 4 && 4 * k + p < m_dev_blocks; p++) {
                if (!PairBad(v, p))
                    continue;
                if (4 * k + p == block)
                    own_bad = static_cast<uint8_t>(own_bad | (1u << s));
                else
                    m_info[4 * k + p] = static_cast<uint8_t>(m_info[4 * k + p] | (1u << s));
            }
        }
        m_found_block[s] = block;
        m_found_mask = static_cast<uint8_t>(m_found_mask | (1u << s));
        m_found_index = static_cast<int32_t>(index);
    }
    return own_bad;
}

bool Bbt0Table::Result(uint8_t* info, uint16_t active, uint8_t* missing) const
{
    *missing = 0;
    if (info == 0 || m_found_index < 0 || m_info == 0)
        return false;
    for (uint32_t s = 0; s < 4; s++) {
        if ((active & (1u << s)) && (m_found_mask & (1u << s)) == 0)
            *missing = static_cast<uint8_t>(*missing | (1u << s));
    }
    memcpy(info, m_info, m_dev_blocks);
    return true;
}
