// The parser's memory for documents that hold secrets: every block is wiped as it is freed
// or moved, so no copy of a text outlives the read.
#include <cstdlib>
#include <cstring>

#include <expat.h>

#include "al_1/secret_wipe.h"
#include "xml/xml_internal.h"

void (*xml_parser_block_released)(const void *block, std::size_t size) = nullptr;

namespace {

// Each block carries its size in front of it, so that it can be wiped whole.
constexpr std::size_t kHeader = 16;
static_assert(sizeof(std::size_t) <= kHeader);

void *allocate(std::size_t size) {
    auto *base = static_cast<char *>(std::malloc(size + kHeader));
    if (base == nullptr) return nullptr;
    std::memcpy(base, &size, sizeof size);
    return base + kHeader;
}

std::size_t sizeOf(void *block) {
    std::size_t size;
    std::memcpy(&size, static_cast<char *>(block) - kHeader, sizeof size);
    return size;
}

void release(void *block) {
    if (block == nullptr) return;
    std::size_t size = sizeOf(block);
    wipe_secret(block, size);
    if (xml_parser_block_released != nullptr) xml_parser_block_released(block, size);
    std::free(static_cast<char *>(block) - kHeader);
}

void *resize(void *block, std::size_t size) {
    if (block == nullptr) return allocate(size);
    void *moved = allocate(size);
    if (moved == nullptr) return nullptr;
    std::size_t old = sizeOf(block);
    std::memcpy(moved, block, old < size ? old : size);
    release(block);
    return moved;
}

const XML_Memory_Handling_Suite kWiping = {allocate, resize, release};

}  // namespace

XML_Parser xml_create_parser(const XmlContext *context) {
    return context->secret ? XML_ParserCreate_MM(nullptr, &kWiping, nullptr) : XML_ParserCreate(nullptr);
}
