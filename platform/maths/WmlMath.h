// The maths library's value types and plane fitting, namespace Wml.
#pragma once

#include "platform/maths/Matrix3.h"
#include "platform/maths/OrthogonalPlaneFit.h"
#include "platform/maths/Plane3.h"
#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Point4.h"
#include "platform/maths/Ray3.h"
#include "platform/maths/Tuple.h"
#include "platform/maths/Vector3.h"
