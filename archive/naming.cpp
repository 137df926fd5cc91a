/*
 * Starts from the hash text, which ExtensionForHash may replace when extensionCorrection is on.
 */
#include "archive/naming.h"


std::string EntryNamePart(const ArcEntry& entry, const TypeRegistry& types) {
  std::string namePart = HashText(entry.typeHash);
  if (RunSettings.extensionCorrection) types.ExtensionForHash(namePart);
  return namePart;
}
