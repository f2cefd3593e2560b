/*
 * Turns the message of an Open CASCADE exception into a sentence about the STEP file being read.
 * Describe looks for fragments of the message in a fixed order; for a zero direction or vector it
 * also walks the model with a predicate, so that the sentence can name the first entity that fits.
 */
#include "VORStepFailureText.h"

#include <StepGeom_Direction.hxx>
#include <StepGeom_Vector.hxx>
#include <TColStd_HArray1OfReal.hxx>

#include <cmath>
#include <cstring>

namespace {

bool Has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A null handle answers false, so entities of other kinds, null after their DownCast, are passed
// over. A direction without its list of ratios counts as zero.
bool ZeroDirection(const Handle(StepGeom_Direction) & direction) {
  if (direction.IsNull()) return false;
  const Handle(TColStd_HArray1OfReal) ratios = direction->DirectionRatios();
  if (ratios.IsNull()) return true;
  double sum = 0.0;
  for (Standard_Integer i = ratios->Lower(); i <= ratios->Upper(); ++i)
    sum += ratios->Value(i) * ratios->Value(i);
  // Written as a negation so that a NaN among the ratios counts as zero length too.
  return !(std::sqrt(sum) > 1e-12);
}

// The file's number of the first entity that fits, as " (entity #N)"; "" when none does.
template <typename Fits>
std::string FirstEntity(const Handle(StepData_StepModel) & model, Fits fits) {
  if (model.IsNull()) return "";
  // Entities of a STEP model are numbered from 1, the last included.
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    if (!entity.IsNull() && fits(entity))
      return " (entity #" + std::to_string(model->IdentLabel(entity)) + ")";
  }
  return "";
}

}  // namespace

std::string VORStepFailureText::Describe(const Handle(StepData_StepModel) & model,
                                         const char* message) {
  const std::string text = message ? message : "";
  std::string what;
  std::string where;
  // The first fitting test wins, so the narrow tests for zero norm stand before the looser ones.
  if (Has(text, "gp_Dir") && Has(text, "zero norm")) {
    what = "a direction of zero length";
    where = FirstEntity(model, [](const Handle(Standard_Transient) & entity) {
      return ZeroDirection(Handle(StepGeom_Direction)::DownCast(entity));
    });
  } else if (Has(text, "gp_Vec") && Has(text, "zero norm")) {
    what = "a vector of zero length";
    where = FirstEntity(model, [](const Handle(Standard_Transient) & entity) {
      const Handle(StepGeom_Vector) vector = Handle(StepGeom_Vector)::DownCast(entity);
      // A vector is zero through its magnitude or through its orientation.
      return !vector.IsNull() && (!(std::fabs(vector->Magnitude()) > 1e-12) ||
                                  ZeroDirection(vector->Orientation()));
    });
  } else if (Has(text, "gp_Ax") || Has(text, "parallel")) {
    what = "an axis placement whose directions are parallel or of zero length";
  } else if (Has(text, "BSpline") || Has(text, "Bezier")) {
    what = "a spline curve or surface whose poles, knots and degree do not agree";
  } else if (Has(text, "OutOfRange") || Has(text, "out of range") || Has(text, "Out of range")) {
    what = "a list with fewer items than an entity of its kind needs";
  } else if (Has(text, "NullObject") || Has(text, "Null")) {
    what = "a reference to an entity that is missing or of the wrong kind";
  } else {
    // A message of no known kind is passed on as it came.
    return "Open CASCADE failed reading it: " + text;
  }
  return "it holds " + what + where + ", which Open CASCADE refuses: " + text;
}
