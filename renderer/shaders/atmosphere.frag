#version 120
// The atmosphere shell: Rayleigh colour plus Mie's forward glow around the Sun.
varying vec3 v3Direction;
varying vec3 v3Color;
varying vec3 v3SecondaryColor;
uniform vec3 v3LightPos;
const float g = -0.75;
const float g2 = g * g;

void main()
{
    vec3 v3LightDir = normalize(v3LightPos);
    float fCos = dot(v3LightDir, v3Direction) / length(v3Direction);
    float fMiePhase = 1.5 * ((1.0 - g2) / (2.0 + g2)) * (1.0 + fCos * fCos) / pow(1.0 + g2 - 2.0 * g * fCos, 1.5);
    gl_FragColor.rgb = v3Color + fMiePhase * v3SecondaryColor;
    gl_FragColor.a = 1.0;
}
