/*
 * Builds a key's text: full type name `A.B` with name `c` gives `A.B.c`.
 */
#include "BuiltinAOT/Framework/ObjectPool/TypeNamePair.h"

#include "BuiltinAOT/Framework/Base/TypeName.h"

namespace ZK::FW {

std::string TypeNamePair::ToString() const {
    std::string full = TypeName::FullNameOf(m_Type);
    return m_Name.empty() ? full : full + "." + m_Name;
}

}  // namespace ZK::FW
