#include "StepXcafReference.h"

#include <functional>
#include <set>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace {

std::string NameOf(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
  return TCollection_AsciiString(name->Get()).ToCString();
}

std::string EntryOf(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

}  // namespace

StepXcafReference StepXcafReference::Of(const std::string& filePath) {
  StepXcafReference out;
  Message::DefaultMessenger()->ChangePrinters().Clear();
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  if (reader.ReadFile(filePath.c_str()) != IFSelect_RetDone || !reader.Transfer(document)) {
    XCAFApp_Application::GetApplication()->Close(document);
    return out;
  }
  out.read = true;
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  std::set<std::string> seen;
  std::vector<std::string> labels;
  std::function<void(TDF_Label, const std::string&)> walk = [&](TDF_Label label,
                                                              const std::string& rowLabel) {
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    labels.push_back(rowLabel);
    out.rowLabels.push_back(labels);
    ++out.rows;
    TDF_LabelSequence components;
    const bool assembly = XCAFDoc_ShapeTool::IsAssembly(label);
    if (assembly) XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
    const bool first = seen.insert(EntryOf(label)).second;
    // Geometry: a part whose shape has a vertex at all (an empty assembly reads back as a part
    // of an empty compound).
    const TopoDS_Shape shape = assembly ? TopoDS_Shape() : XCAFDoc_ShapeTool::GetShape(label);
    const bool geometry = !shape.IsNull() && TopExp_Explorer(shape, TopAbs_VERTEX).More();
    if (first) {
      ++out.products;
      out.occurrences += components.Length();
      if (geometry) ++out.parts;
    }
    if (geometry) ++out.pickPaths;
    for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
      TDF_Label child;
      XCAFDoc_ShapeTool::GetReferredShape(it.Value(), child);
      walk(child, NameOf(it.Value()));
    }
    labels.pop_back();
  };
  TDF_LabelSequence free;
  tool->GetFreeShapes(free);
  for (TDF_LabelSequence::Iterator it(free); it.More(); it.Next()) walk(it.Value(), NameOf(it.Value()));
  XCAFApp_Application::GetApplication()->Close(document);
  return out;
}
