#!/usr/bin/env python3
"""Hostile inputs for the reader, in families: each construct of the reader (section openers and
closers, declarations, end tags, a bare '<', quotes) placed in an attribute value, in a text, in a
comment or in a CDATA section, near the top of a document nested DEPTH levels deep, whose innermost
level then holds the bulk: sections of every kind and leaf elements, which every enclosing end-tag
search has to pass. The same document with the construct replaced by as many inert bytes is the
family's baseline. Used by hostile_scaling.py (time, make bench) and by the counted-work test.
"""

CONSTRUCTS = {
    "cdata-open": "<![CDATA[",
    "cdata-close": "]]>",
    "comment-open": "<!--",
    "comment-close": "-->",
    "instruction-open": "<?",
    "instruction-close": "?>",
    "declaration-open": "<!DOCTYPE x [",
    "end-tag": "</n1>",
    "bare-open": "<",
    "quote": "\"",
}

# Where the construct stands; each holds it without breaking the document around it.
CONTEXTS = {
    "attribute": "<b x='%s'><c></c></b>",
    "text": "<wpt lat='1' lon='1'><desc>%s</desc></wpt>",
    "comment": "<!-- %s -->",
    "cdata": "<![CDATA[ %s ]]>",
    "declaration": "<!DOCTYPE d '%s'>",
    # In an attribute of the root and of every nesting level: each level's section then begins
    # inside the start tag of the next.
    "every-level": "<b x='%s'/>",
}

# What the innermost level holds, repeated to size: a CDATA section, a comment, a processing
# instruction and a leaf element, 40 bytes a unit.
UNIT = "<![CDATA[a]]><!--b--><?c?><e>t</e>"
CLOSER = "]]>--> ?>"


def document(construct, context, depth, units, hostile=True):
    """The family member as bytes: CONSTRUCTS key, CONTEXTS key, nesting depth, bulk units."""
    text = CONSTRUCTS[construct]
    if not hostile:
        text = "x" * len(text)
    # What a section opened by the construct needs to end, after the context, as in
    # '<b x="<![CDATA["><c></c></b>]]>': the rest of the document is then well-formed.
    closer = "<!--" + (CLOSER if hostile else "x" * len(CLOSER)) + "-->"
    head = "<r0>" + CONTEXTS[context] % text + closer
    every = context == "every-level"
    opening = "".join(("<n%d x='%s'>" % (level, text) if every else "<n%d>" % level) for level in range(1, depth))
    if every:
        opening += closer * depth
    closing = "".join("</n%d>" % level for level in range(depth - 1, 0, -1))
    body = "<wpt lat='1' lon='1'><name>w</name></wpt>" + UNIT * units
    return (head + opening + body + closing + "</r0>").encode()


def families():
    for construct in CONSTRUCTS:
        for context in CONTEXTS:
            yield construct, context


def units_for(size):
    return max(1, size // len(UNIT))


# Texts that the device's text decoding reads (--device-text): a name of '&' with no ';' to end a
# reference, once quadratic; and of '&#' and '&amp' runs, which look like references longer.
DEVICE_TEXTS = {
    "ampersands": "&",
    "number-starts": "&#",
    "entity-starts": "&amp",
}


def device_text_document(construct, depth, size, hostile=True):
    """A waypoint DEPTH levels deep whose name is SIZE bytes of the DEVICE_TEXTS construct over
    and over (or as many inert bytes), for a run with --device-text."""
    piece = DEVICE_TEXTS[construct]
    name = (piece if hostile else "x" * len(piece)) * max(1, size // len(piece))
    opening = "".join("<n%d>" % level for level in range(1, depth))
    closing = "".join("</n%d>" % level for level in range(depth - 1, 0, -1))
    return ("<r0>" + opening + "<wpt lat='1' lon='1'><name>" + name + "</name></wpt>" + closing + "</r0>").encode()
