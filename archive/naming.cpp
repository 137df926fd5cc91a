#include "archive/naming.h"

#include "archive/registry.h"

std::string EntryNamePart(const ArcEntry& entry) {
  std::string namePart = HashText(entry.typeHash);
  if (RunSettings.extensionCorrection) ExtensionForHash(namePart);
  return namePart;
}
