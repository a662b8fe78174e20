#!/usr/bin/env python3
"""Reads the kit's event file as any program that knows only its MS-NRBF layout would: a
List<Event> whose events hold three dictionaries (_stringFields, _booleanFields, _longFields).
Written from the format's published description, sharing no code with the kit, so that a test
can tell what the file alone holds. Prints the events as a JSON list of objects, one field per
key, in the file's order. Exits 1 with a message on anything it cannot read."""

import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0
        self.objects = {}  # object id -> value
        self.metadata = {}  # object id of a class record -> (name, members, types)

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("the file ends inside a record")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def text(self):
        length, shift = 0, 0
        while True:
            b = self.u8()
            length |= (b & 0x7F) << shift
            if not b & 0x80:
                break
            shift += 7
        return self.take(length).decode("utf-8")

    def primitive(self, kind):
        fixed = {1: "<?", 2: "<B", 6: "<d", 7: "<h", 8: "<i", 9: "<q", 10: "<b", 11: "<f",
                 12: "<q", 13: "<q", 14: "<H", 15: "<I", 16: "<Q"}
        if kind in fixed:
            fmt = fixed[kind]
            return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]
        if kind in (5, 18):  # Decimal, String
            return self.text()
        if kind == 3:  # Char: one UTF-8 character
            first = self.data[self.at]
            size = 1 if first < 0x80 else 2 if first < 0xE0 else 3 if first < 0xF0 else 4
            return self.take(size).decode("utf-8")
        raise ValueError("unknown primitive type %d" % kind)

    def type_info(self, count):
        kinds = [self.u8() for _ in range(count)]
        extra = []
        for kind in kinds:
            if kind in (0, 7):  # Primitive, PrimitiveArray
                extra.append(self.u8())
            elif kind == 3:  # SystemClass
                extra.append(self.text())
            elif kind == 4:  # Class
                extra.append((self.text(), self.i32()))
            else:
                extra.append(None)
        return list(zip(kinds, extra))

    def class_values(self, object_id, name, members, types):
        obj = {"__class": name}
        self.objects[object_id] = obj
        for i, member in enumerate(members):
            if types is not None and types[i][0] == 0:
                obj[member] = self.primitive(types[i][1])
            else:
                obj[member] = self.record()
        return obj

    def class_record(self, with_types, system):
        object_id, name = self.i32(), self.text()
        members = [self.text() for _ in range(self.i32())]
        types = self.type_info(len(members)) if with_types else None
        if not system:
            self.i32()  # library id
        self.metadata[object_id] = (name, members, types)
        return self.class_values(object_id, name, members, types)

    def elements(self, object_id, count, kind=None):
        items = []
        self.objects[object_id] = items
        while len(items) < count:
            if kind is not None and kind[0] == 0:
                items.append(self.primitive(kind[1]))
                continue
            tag = self.data[self.at]
            if tag in (13, 14):
                self.u8()
                items.extend([None] * (self.u8() if tag == 13 else self.i32()))
            else:
                items.append(self.record())
        if len(items) != count:
            raise ValueError("an array holds more nulls than elements")
        return items

    def record(self):
        tag = self.u8()
        if tag == 0:
            self.take(16)
            return ("header",)
        if tag == 1:  # ClassWithId
            object_id, metadata_id = self.i32(), self.i32()
            if metadata_id not in self.metadata:
                raise ValueError("a class refers to metadata not met")
            return self.class_values(object_id, *self.metadata[metadata_id])
        if tag in (2, 3, 4, 5):
            return self.class_record(with_types=tag in (4, 5), system=tag in (2, 4))
        if tag == 6:
            object_id, value = self.i32(), self.text()
            self.objects[object_id] = value
            return value
        if tag == 7:  # BinaryArray
            object_id, array_type, rank = self.i32(), self.u8(), self.i32()
            lengths = [self.i32() for _ in range(rank)]
            if array_type in (3, 4, 5):
                self.take(4 * rank)
            kind = self.type_info(1)[0]
            total = 1
            for n in lengths:
                total *= n
            return self.elements(object_id, total, kind)
        if tag == 8:
            return self.primitive(self.u8())
        if tag == 9:
            return ("ref", self.i32())
        if tag == 10:
            return None
        if tag == 11:
            return ("end",)
        if tag == 12:
            self.i32()
            self.text()
            return self.record()  # a library precedes the record that uses it
        if tag == 15:
            object_id, count, kind = self.i32(), self.i32(), self.u8()
            return self.elements(object_id, count, (0, kind))
        if tag in (16, 17):
            object_id, count = self.i32(), self.i32()
            return self.elements(object_id, count)
        raise ValueError("unknown record type %d at byte %d" % (tag, self.at - 1))

    def resolve(self, value):
        if isinstance(value, tuple) and value[0] == "ref":
            if value[1] not in self.objects:
                raise ValueError("a reference to object %d, which the file lacks" % value[1])
            return self.objects[value[1]]
        return value

    def read(self):
        if self.u8() != 0:
            raise ValueError("no stream header")
        root_id = struct.unpack("<i", self.take(16)[:4])[0]
        while True:
            if self.record() == ("end",):
                break
        if self.at != len(self.data):
            raise ValueError("bytes after the end of the stream")
        return self.resolve(("ref", root_id))


def events_of(data):
    r = Reader(data)
    root = r.read()
    if not isinstance(root, dict) or not root["__class"].startswith("System.Collections.Generic.List`1"):
        raise ValueError("the root is no generic list")
    items = r.resolve(root["_items"])
    events = []
    for item in items[: root["_size"]]:
        event = r.resolve(item)
        fields = {}
        for member in ("_stringFields", "_booleanFields", "_longFields"):
            dictionary = r.resolve(event[member])
            pairs = r.resolve(dictionary.get("KeyValuePairs")) or []
            for pair in pairs:
                pair = r.resolve(pair)
                fields[r.resolve(pair["key"])] = r.resolve(pair["value"])
        events.append(fields)
    return events


def main():
    try:
        with open(sys.argv[1], "rb") as f:
            print(json.dumps(events_of(f.read())))
    except (ValueError, KeyError, TypeError, IndexError, struct.error, UnicodeDecodeError) as e:
        print("cannot read %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
