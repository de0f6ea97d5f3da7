#!/usr/bin/env python3
"""Writes database/schema/earlier_schema_texts.cpp from schema dumps of earlier commits (make_earlier.sh's
output, one file per commit) and one of today's: every object text and table column definition an earlier
version wrote that today's new file does not hold.
    earlier_texts.py <today.txt> <earlier.txt>... > earlier_schema_texts.cpp"""
import re
import sys


def norm(sql):
    return re.sub(r"\s+", " ", sql).strip().rstrip(";").strip()


def items(sql):
    """The top-level items between a CREATE TABLE's parentheses, or None."""
    i = 0
    out, depth, start, quote = [], 0, None, None
    while i < len(sql):
        c = sql[i]
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"`":
            quote = c
        elif c == "[":
            quote = "]"
        elif c == "(":
            if depth == 0 and start is None:
                start = i + 1
            else:
                depth += 1
            if start == i + 1 and depth == 0:
                pass
        elif c == ")":
            if depth == 0:
                out.append(sql[start:i].strip())
                return sql[:start - 1].strip(), out, sql[i + 1:].strip()
            depth -= 1
        elif c == "," and depth == 0 and start is not None:
            out.append(sql[start:i].strip())
            start = i + 1
        i += 1
    return None


def read(path):
    objs = {}
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t", 2)
        if len(parts) == 3:
            objs[parts[1]] = (parts[0], norm(parts[2]))
    return objs


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


today = read(sys.argv[1])
today_texts = {t for _, t in today.values()}
texts, columns = [], []
for path in sys.argv[2:]:
    for name, (kind, text) in read(path).items():
        if name.startswith("sqlite_"):
            continue
        plain_table = kind == "table" and text.startswith("CREATE TABLE ") and name in today and \
            today[name][1].startswith("CREATE TABLE ") and not text.startswith("CREATE TABLE '")
        if plain_table:
            old, new = items(text), items(today[name][1])
            if old is None or new is None:
                continue
            for item in old[1]:
                if item not in new[1] and (item, name) not in columns:
                    word = item.split(" ", 1)[0].upper()
                    if word in ("CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"):
                        print("// constraint of another text: %s: %s" % (name, item), file=sys.stderr)
                    else:
                        columns.append((item, name))
            continue
        if text not in today_texts and text not in texts:
            texts.append(text)

print("""// Written by database/tests/data/earlier/earlier_texts.py from the schema of earlier commits; only ever added to.
#include "database/schema/earlier_schema_texts.h"

namespace tesvar {

const std::vector<std::string_view>& earlierSchemaObjectTexts() {
    static const std::vector<std::string_view> texts = {""")
for t in sorted(texts):
    print("        " + cstr(t) + ",")
print("""    };
    return texts;
}

const std::vector<EarlierColumn>& earlierColumnDefinitions() {
    static const std::vector<EarlierColumn> columns = {""")
for item, table in sorted(columns, key=lambda x: (x[1], x[0])):
    print("        {" + cstr(table) + ", " + cstr(item) + "},")
print("""    };
    return columns;
}

}  // namespace tesvar""")
