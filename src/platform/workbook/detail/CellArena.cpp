#include "workbook/detail/CellArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace workbook::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargestChunk = std::size_t(64) << 20;

std::size_t roundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

CellArena::~CellArena()
{
    for (const Mapping &mapping : m_mappings)
        munmap(mapping.address, mapping.size);
}

void *CellArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    auto at = reinterpret_cast<std::uintptr_t>(m_next);
    at = roundUp(at, alignment);
    if (m_next == nullptr || at + bytes > reinterpret_cast<std::uintptr_t>(m_end)) {
        const std::size_t size = std::max(m_chunkSize, roundUp(bytes + alignment, kHugePage));
        m_chunkSize = std::min(m_chunkSize * 2, kLargestChunk);
        // One huge page more than needed, so the chunk can start on a huge-page boundary.
        const std::size_t mapped = size + kHugePage;
        void *address
            = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            throw std::bad_alloc();
        m_mappings.push_back({ address, mapped });
        char *start = reinterpret_cast<char *>(
            roundUp(reinterpret_cast<std::uintptr_t>(address), kHugePage));
        madvise(start, size, MADV_HUGEPAGE); // a hint: without it the pages are ordinary
        m_next = start;
        m_end = start + size;
        at = roundUp(reinterpret_cast<std::uintptr_t>(m_next), alignment);
    }
    m_next = reinterpret_cast<char *>(at + bytes);
    return reinterpret_cast<void *>(at);
}

} // namespace workbook::detail
