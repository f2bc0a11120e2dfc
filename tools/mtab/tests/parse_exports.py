#!/usr/bin/python3
"""Parses an mtab export with outside parsers and prints what they read as JSON.

    parse_exports.py vcard|ldif|csv FILE

vcard: python3-vobject; a list of cards, each a map of property name to a
       list of values (structured values as lists), plus "raw_lines" with
       the file's physical lines (for the folding and line-end checks).
ldif:  python3-ldap's ldif module; a list of [dn, {attribute: [values]}],
       values decoded as UTF-8 where they are, else given as "b64:<hex>".
csv:   csv with strict=True; a list of rows.
"""
import csv
import io
import json
import sys


def parse_vcard(data):
    import vobject

    text = data.decode("utf-8")
    cards = []
    for card in vobject.readComponents(text):
        entry = {}
        for child in card.getChildren():
            value = child.value
            if hasattr(value, "family"):  # N
                value = [value.family, value.given, value.additional, value.prefix, value.suffix]
            elif hasattr(value, "street"):  # ADR
                value = [value.box, value.extended, value.street, value.city, value.region,
                         value.code, value.country]
            elif isinstance(value, list):
                value = [str(v) for v in value]
            params = {k: v for k, v in child.params.items()}
            entry.setdefault(child.name.upper(), []).append({"value": value, "params": params})
        cards.append(entry)
    return {"cards": cards, "raw_lines": data.decode("utf-8").split("\r\n")}


def parse_ldif(data):
    import ldif

    parser = ldif.LDIFRecordList(io.BytesIO(data))
    parser.parse()

    def text(value):
        try:
            return value.decode("utf-8")
        except UnicodeDecodeError:
            return "b64:" + value.hex()

    return [[dn, {k: [text(v) for v in vs] for k, vs in entry.items()}]
            for dn, entry in parser.all_records]


def parse_csv(data):
    text = data.decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as handle:
        data = handle.read()
    result = {"vcard": parse_vcard, "ldif": parse_ldif, "csv": parse_csv}[kind](data)
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
