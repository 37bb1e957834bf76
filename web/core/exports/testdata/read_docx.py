"""Reads a Word file with python-docx and prints what the export test checks, as JSON."""
import json
import sys

import docx


def run_info(run):
    return {
        "text": run.text,
        "bold": bool(run.bold),
        "italic": bool(run.italic),
        "size": run.font.size.pt * 2 if run.font.size else None,
        "color": str(run.font.color.rgb) if run.font.color and run.font.color.type else None,
        "font": run.font.name,
    }


def main(path):
    document = docx.Document(path)
    body = document.element.body
    paragraphs = []
    for p in document.paragraphs:
        ppr = p._p.pPr
        paragraphs.append({
            "text": p.text,
            "runs": [run_info(r) for r in p.runs],
            "rule": ppr is not None and ppr.find(docx.oxml.ns.qn("w:pBdr")) is not None,
            "indent": p.paragraph_format.left_indent.twips if p.paragraph_format.left_indent else None,
            "centred": p.alignment is not None and int(p.alignment) == 1,
        })
    tables = []
    for table in document.tables:
        rows = []
        for row in table.rows:
            rows.append([cell.text for cell in row.cells])
        header = table.rows[0]._tr.trPr
        cell_props = table.rows[0].cells[0]._tc.tcPr
        shading = cell_props.find(docx.oxml.ns.qn("w:shd")) if cell_props is not None else None
        tables.append({
            "rows": rows,
            "repeatHeader": header is not None and header.find(docx.oxml.ns.qn("w:tblHeader")) is not None,
            "headerFill": shading.get(docx.oxml.ns.qn("w:fill")) if shading is not None else None,
        })
    order = [child.tag.split("}")[1] for child in body.iterchildren()]
    props = document.core_properties
    print(json.dumps({
        "paragraphs": paragraphs,
        "tables": tables,
        "order": order,
        "creator": props.author,
        "description": props.comments,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
