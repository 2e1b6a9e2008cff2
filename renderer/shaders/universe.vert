#version 120
// The stars as points, each as bright as its visual magnitude (a_Position.w).
uniform mat4 u_MVPMatrix;
uniform float u_MagMin;
uniform float u_MagMax;
uniform float u_PointSize;
attribute vec4 a_Position;
const float minBase = 2.4;
const float minSpectrum = 4.0;
const float maxBase = 25.0;
const float maxSpectrum = 10.0;
varying vec3 v_Color;

void main()
{
    gl_Position = u_MVPMatrix * vec4(a_Position.xyz, 1.0);
    // a_Position.w is the visual magnitude.
    float cutMin = (minBase - minSpectrum) + u_MagMin * minSpectrum;
    float cutMax = (maxBase - maxSpectrum) + u_MagMax * maxSpectrum;
    float m = (1.0 - smoothstep(cutMin, cutMax, a_Position.w) * 0.8) * 16.0;
    float v = pow(2.5, m) / pow(2.5, 16.0);
    v_Color = vec3(1.0, 1.0, 1.0) * v;
    gl_PointSize = u_PointSize;
}
