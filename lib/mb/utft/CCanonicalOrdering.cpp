// The reordering buffer: a short list searched linearly per character taken.
#include "mb/utft/CCanonicalOrdering.h"

#include <new>

CCanonicalOrdering::~CCanonicalOrdering() {
  while (mCombining != nullptr) {
    TNode* next = mCombining->next;
    delete mCombining;
    mCombining = next;
  }
}

bool CCanonicalOrdering::AddCombiningCharacter(uint32_t codePoint, uint8_t combiningClass) {
  TNode* node = new (std::nothrow) TNode{codePoint, combiningClass, mCombining};
  if (node == nullptr) return false;
  mCombining = node;
  return true;
}

void CCanonicalOrdering::AddInOrderCharacter(uint32_t codePoint) {
  mInOrderCharacter = codePoint;
  mReady = true;
}

uint32_t CCanonicalOrdering::GetNextCharacter() {
  if (mCombining == nullptr) {
    const uint32_t result = mInOrderCharacter;
    mInOrderCharacter = cNoCharacter;
    mReady = false;
    return result;
  }
  // Walk newest to oldest; a later node of equal class wins, so the oldest of
  // the lowest class leaves first.
  TNode** chosenLink = &mCombining;
  for (TNode** link = &mCombining; *link != nullptr; link = &(*link)->next) {
    if ((*link)->combiningClass <= (*chosenLink)->combiningClass) chosenLink = link;
  }
  TNode* chosen = *chosenLink;
  *chosenLink = chosen->next;
  const uint32_t result = chosen->codePoint;
  delete chosen;
  mReady = mCombining != nullptr || mInOrderCharacter != cNoCharacter;
  return result;
}

bool CCanonicalOrderingPointer::AddCombiningCharacter(uint32_t codePoint, uint8_t combiningClass) {
  const bool created = mBuffer == nullptr;
  if (created) {
    mBuffer = new (std::nothrow) CCanonicalOrdering;
    if (mBuffer == nullptr) return false;
  }
  if (mBuffer->AddCombiningCharacter(codePoint, combiningClass)) return true;
  if (created) Release();  // keep no empty buffer between characters
  return false;
}

uint32_t CCanonicalOrderingPointer::GetNextCharacter() {
  const uint32_t result = mBuffer->GetNextCharacter();
  if (!mBuffer->IsReady()) Release();
  return result;
}

void CCanonicalOrderingPointer::Destroy() {
  delete mBuffer;
  mBuffer = nullptr;
}
