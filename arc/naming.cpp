/*
 * Starts from the hash text, so a type the registry lacks still gets a name.
 */
#include "arc/naming.h"

std::string EntryNamePart(const ArcEntry& entry, const TypeRegistry& types, bool extensionCorrection) {
  std::string namePart = HashText(entry.typeHash);
  if (extensionCorrection) types.ExtensionForHash(namePart);
  return namePart;
}
