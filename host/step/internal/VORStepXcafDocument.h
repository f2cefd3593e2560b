#ifndef VORStepXcafDocument_h
#define VORStepXcafDocument_h

#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

// An XCAF document for as long as the guard lives: made by Open, inside the caller's try (Open
// CASCADE says it failed by throwing), and closed by the destructor however the caller leaves,
// an exception of Open CASCADE's included.
class VORStepXcafDocument {
 public:
  VORStepXcafDocument() : _application(XCAFApp_Application::GetApplication()) {}
  ~VORStepXcafDocument() {
    if (!_document.IsNull() && _document->IsOpened()) _application->Close(_document);
  }
  VORStepXcafDocument(const VORStepXcafDocument&) = delete;
  VORStepXcafDocument& operator=(const VORStepXcafDocument&) = delete;

  // Makes the document; throws Standard_Failure as Open CASCADE does.
  Handle(TDocStd_Document)& Open() {
    _application->NewDocument("MDTV-XCAF", _document);
    return _document;
  }

 private:
  Handle(XCAFApp_Application) _application;
  Handle(TDocStd_Document) _document;
};

#endif
