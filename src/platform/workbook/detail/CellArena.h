#pragma once

// Memory for the cells of large fills: chunks mapped with transparent huge
// pages, so writing millions of cells touches a few hundred pages instead of
// tens of thousands (every first touch of a page is a fault). Handed out in
// order and given back all at once when the arena goes; deallocate() does
// nothing. Not thread-safe: one arena belongs to one sheet.

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace workbook::detail {

class CellArena final : public std::pmr::memory_resource
{
public:
    CellArena() = default;
    ~CellArena() override;
    CellArena(const CellArena &) = delete;
    CellArena &operator=(const CellArena &) = delete;

private:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *, std::size_t, std::size_t) override { }
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
    {
        return this == &other;
    }

    struct Mapping
    {
        void *address;
        std::size_t size;
    };
    std::vector<Mapping> m_mappings;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_chunkSize = std::size_t(4) << 20; // doubles up to 64 MiB
};

} // namespace workbook::detail
