// The key of a cached execution tree and the prepared form's cache of trees.
#include "sql/Common/SQLCrc.h"
#include "sql/Statement/SQLStatementData.h"
#include "sql/Type/SQLTruthValueLogic.h"

namespace {

unsigned chain(unsigned crc, int value) { return calc_crc(crc, reinterpret_cast<const unsigned char *>(&value), 4); }

}  // namespace

unsigned SQLStatementData::ExecTreeId::Hash() const {
    unsigned crc = chain(0, retry);
    crc = chain(crc, compnr);
    if (languageDependency == 2) crc = chain(crc, dataLanguage);
    for (int i = 0; i < compnrs.NrElements(); ++i) crc = chain(crc, compnrs[i]);
    return crc;
}

Bool SQLStatementData::ExecTreeId::Equals(const ExecTreeId *other) const {
    if (retry != other->retry || compnr != other->compnr) return false;
    if (languageDependency == 2 && dataLanguage != other->dataLanguage) return false;
    if (compnrs.NrElements() != other->compnrs.NrElements()) return false;
    for (int i = 0; i < compnrs.NrElements(); ++i)
        if (compnrs[i] != other->compnrs[i]) return false;
    // A tree whose building read the data language serves that language only.
    if (TVOr(languageFlag, other->languageFlag) == TV_TRUE) return dataLanguage == other->dataLanguage;
    return true;
}

SQLExecTree *SQLStatementData::GetExecTree(const ExecTreeId *key) {
    try {
        return treeCache.Extract(*key);
    } catch (const RecyclerExNotExists &) {
        return nullptr;
    }
}
