/*
 * Tells how many type-specific bytes follow the number and type of a LOT entry. Zero is a valid
 * answer, while -1 marks a type not described here, so callers have to test the sign before using
 * the result as a size.
 */
#include "convert/lot_layout.h"

int LotExtraByteCount(uint32_t entryType) {
  switch (entryType) {
    case 3:
    case 21:
    case 29:
    case 37:
    case 39:
    case 40:
    case 43:
    case 44:
    case 73:
      return 0;
    case 27:
      return 1;
    case 10:
    case 11:
      return 2;
    case 14:
    case 20:
    case 22:
    case 24:
    case 25:
    case 28:
    case 65:
      return 4;
    case 35:
    case 45:
      return 5;
    case 5:
    case 6:
      return 6;
    case 4:
      return 7;
    case 34:
      return 8;
    case 8:
    case 9:
    case 56:
      return 9;
    case 19:
      return 11;
    case 66:
      return 29;
    // The largest count, equal to kMaxLotExtraBytes; a bigger one would run past LotEntry::extra.
    case 23:
      return 30;
    default:
      return -1;
  }
}
