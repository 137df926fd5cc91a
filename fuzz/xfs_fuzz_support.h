// Pieces shared by the XFS fuzz targets: dump and XML pairs as seeds (the import target takes
// them as they are, the export target the XFS files the import makes of them), and the
// checks both make of what the import writes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"

// Holds the seed pairs and the end-of-run steps of two fuzz targets. Each pair is a struct table
// as text and an XML tree whose class types and field names refer to that table, so the two must
// be edited together. XfsSeedTexts builds the pairs, and the targets turn them into corpus files.
// The checks share state with the targets through the captured console text and the fixed file
// names in the current folder, so the scratch folder must be entered first.
struct XfsSeedText {
  std::string name;
  std::string dump;
  std::string xml;
};

inline std::string XfsSeedDump(int version) {
  // Only the version differs between seeds. structCount must stay equal to the number of [STRUCT]
  // sections appended below, here 3.
  std::string dump = "XFS (v1)\r\nversion = " + std::to_string(version) +
                     "\r\ntype = 3\r\nint1 = 9\r\nint2 = 4\r\nstructCount = 3\r\nstartOffset = 0\r\n";
  // The XML finds its structs by Hash: the root has type 1001 and the links array refers to 3003.
  // The hash -2 appears there as 4294967294, the same 32 bits read as unsigned.
  dump +=
      "\r\n[STRUCT0000]\r\nHash = 1001\r\nint1 = 5\r\n"
      "Name = flag; Type = bool; unknown = 0; Size = 1\r\n"
      "Name = count; Type = u32; unknown = 1; Size = 4; int1 = 2\r\n"
      "Name = big; Type = u64; unknown = 0; Size = 8\r\n"
      "Name = small; Type = s8; unknown = 0; Size = 1\r\n"
      "Name = ratio; Type = f32; unknown = 0; Size = 4\r\n"
      "Name = exact; Type = f64; unknown = 0; Size = 8\r\n"
      "Name = label; Type = string; unknown = 0; Size = 0\r\n"
      "Name = tint; Type = color; unknown = 0; Size = 4\r\n"
      "Name = at; Type = point; unknown = 0; Size = 8\r\n"
      "Name = extent; Type = size; unknown = 0; Size = 4\r\n"
      "Name = box; Type = rect; unknown = 0; Size = 16\r\n"
      "Name = pos; Type = vector3; unknown = 0; Size = 16\r\n"
      "Name = dir; Type = vector4; unknown = 0; Size = 16\r\n"
      "Name = span; Type = rangeu16; unknown = 0; Size = 8\r\n"
      "Name = child; Type = class; unknown = 0; Size = 4\r\n"
      "Name = links; Type = classref; unknown = 0; Size = 4\r\n"
      "Name = unused; Type = event; unknown = 0; Size = 0\r\n"
      "\r\n[STRUCT0001]\r\nHash = -2\r\n"
      "Name = value; Type = s32; unknown = 0; Size = 4\r\n"
      "Name = child; Type = class; unknown = 0; Size = 4\r\n"
      "\r\n[STRUCT0002]\r\nHash = 3003\r\n";
  return dump;
}

// Values are picked for their edge cases: 5000000000 does not fit in 32 bits, 0x10 is a
// hexadecimal 16 beside a decimal 7, and the label needs XML escapes. The inner child and the
// second link have type 0, which names no struct of the dump.
inline const char* XfsSeedXml() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<class name=\"XFS\" type=\"1001\">\r\n"
         "\t<bool name=\"flag\" value=\"true\"/>\r\n"
         "\t<array name=\"count\" type=\"u32\" count=\"2\">\r\n"
         "\t\t<u32 value=\"7\"/>\r\n"
         "\t\t<u32 value=\"0x10\"/>\r\n"
         "\t</array>\r\n"
         "\t<u64 name=\"big\" value=\"5000000000\"/>\r\n"
         "\t<s8 name=\"small\" value=\"-3\"/>\r\n"
         "\t<f32 name=\"ratio\" value=\"0.2500000000\"/>\r\n"
         "\t<f64 name=\"exact\" value=\"-1.5000000000\"/>\r\n"
         "\t<string name=\"label\" value=\"say &quot;hi&quot; &lt;now\"/>\r\n"
         "\t<color name=\"tint\" r=\"1\" g=\"2\" b=\"3\" a=\"255\"/>\r\n"
         "\t<point name=\"at\" x=\"-4\" y=\"5\"/>\r\n"
         "\t<size name=\"extent\" w=\"640\" h=\"480\"/>\r\n"
         "\t<rect name=\"box\" l=\"0\" t=\"1\" r=\"2\" b=\"3\"/>\r\n"
         "\t<vector3 name=\"pos\" x=\"1.0000000000\" y=\"2.0000000000\" z=\"3.0000000000\" extra=\"1.0000000000\"/>\r\n"
         "\t<vector4 name=\"dir\" x=\"0.0000000000\" y=\"1.0000000000\" z=\"0.0000000000\" f4=\"1.0000000000\"/>\r\n"
         "\t<rangeu16 name=\"span\" f1=\"0.5000000000\" f2=\"1.5000000000\"/>\r\n"
         "\t<class name=\"child\" type=\"4294967294\">\r\n"
         "\t\t<s32 name=\"value\" value=\"42\"/>\r\n"
         "\t\t<class name=\"child\" type=\"0\"/>\r\n"
         "\t</class>\r\n"
         "\t<array name=\"links\" type=\"classref\" count=\"2\">\r\n"
         "\t\t<classref type=\"3003\"/>\r\n"
         "\t\t<classref type=\"0\"/>\r\n"
         "\t</array>\r\n"
         "\t<event name=\"unused\"/>\r\n"
         "</class>\r\n";
}

inline std::vector<XfsSeedText> XfsSeedTexts() {
  std::vector<XfsSeedText> seeds;
  // The names v6, v9, v15 and v265 become file names in the corpus folder, so they must stay
  // distinct.
  for (int version : {6, 9, 15, 265})
    seeds.push_back({"v" + std::to_string(version), XfsSeedDump(version), XfsSeedXml()});
  return seeds;
}

// The abort is what libFuzzer reports as a crash, keeping the input that caused it.
[[noreturn]] inline void FailXfsFuzz(const std::string& message) {
  std::fprintf(stderr, "xfs fuzz: %s\n", message.c_str());
  std::abort();
}

// A file the import wrote must read back without damage; only the limits on counts and
// nesting (which the import does not apply) may refuse it.
inline void CheckXfsConsistent() {
  // Matches the wording of console messages, so rewording one of them would silently disable its
  // check. Callers clear the console just before the export, or complaints about the raw input
  // would count as damage.
  for (const char* damage : {"out of range", "Invalid struct", "Unsupported"})
    if (FuzzConsole().find(damage) != std::string::npos)
      FailXfsFuzz("the import wrote a damaged file: " + FuzzConsole());
}

// Must run after each input: the export target takes an existing f.xfs.xml as proof that its
// export wrote one, so a leftover would be imported by mistake. The error_code overload keeps a
// missing file from throwing.
inline void RemoveXfsOutputs() {
  std::error_code error;
  for (const char* name : {"f.xfs", "f.xfs.txt", "f.xfs.xml"}) std::filesystem::remove(name, error);
}
