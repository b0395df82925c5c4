// Reordering buffer for one run of combining characters: they leave sorted by
// combining class (stable), followed by the character that ended the run.
#ifndef ZAMO_MB_UTFT_CCANONICALORDERING_H
#define ZAMO_MB_UTFT_CCANONICALORDERING_H

#include <cstdint>

class CCanonicalOrdering {
 public:
  static constexpr uint32_t cNoCharacter = 0xFFFFFFFF;

  CCanonicalOrdering() = default;
  ~CCanonicalOrdering();
  CCanonicalOrdering(const CCanonicalOrdering&) = delete;
  CCanonicalOrdering& operator=(const CCanonicalOrdering&) = delete;

  // False when the node could not be allocated (the caller sends it unordered).
  bool AddCombiningCharacter(uint32_t codePoint, uint8_t combiningClass);
  void AddInOrderCharacter(uint32_t codePoint);
  uint32_t GetNextCharacter();
  bool IsReady() const { return mReady; }

 private:
  struct TNode {
    uint32_t codePoint;
    uint8_t combiningClass;
    TNode* next;
  };

  bool mReady = false;
  uint32_t mInOrderCharacter = cNoCharacter;
  TNode* mCombining = nullptr;  // newest first
};

// The pipeline's owning pointer: null while no run is pending.
class CCanonicalOrderingPointer {
 public:
  CCanonicalOrderingPointer() = default;
  ~CCanonicalOrderingPointer() { Release(); }
  CCanonicalOrderingPointer(const CCanonicalOrderingPointer&) = delete;
  CCanonicalOrderingPointer& operator=(const CCanonicalOrderingPointer&) = delete;

  bool Holds() const { return mBuffer != nullptr; }
  bool IsReady() const { return mBuffer != nullptr && mBuffer->IsReady(); }
  // False when no buffer could be had: the character then goes on unordered.
  bool AddCombiningCharacter(uint32_t codePoint, uint8_t combiningClass);
  void AddInOrderCharacter(uint32_t codePoint) { mBuffer->AddInOrderCharacter(codePoint); }
  uint32_t GetNextCharacter();
  void Release() {
    if (mBuffer != nullptr) Destroy();
  }
  // Hand the buffer to and from a caller's record that outlives this object.
  void Adopt(CCanonicalOrdering* buffer) {
    Release();
    mBuffer = buffer;
  }
  CCanonicalOrdering* Detach() {
    CCanonicalOrdering* buffer = mBuffer;
    mBuffer = nullptr;
    return buffer;
  }

 private:
  void Destroy();
  CCanonicalOrdering* mBuffer = nullptr;
};

#endif
